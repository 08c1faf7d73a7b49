// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppOptions.h"

#include "emulator/EmulationScope.h"

// Holds the help text and turns the argument list into options or one error message. The
// emulator's option parser gets the first try at an argument, and what it does not recognise is
// rejected here. Parsing stops at the first error.
const std::string kAppUsage =
    std::string(
        "Usage: HalvernBDDriveUtility_VKD-M07 [--emulate[=PROFILE]] [--record FILE] [--strict]\n"
        "\n"
        "The Halvern BD Drive Utility window for the drive families VKD-M07 and VKD-M09.\n"
        "Without options it looks for the supported drives among the machine's optical drives.\n"
        "\n"
        "Options:\n") +
    emu::kEmulationOptionsUsage +
    std::string(
        "  --help              show this help\n"
        "  --version           show the version\n");

S_APP_PARSE_RESULT ParseAppArguments(std::span<const std::string> args) {
    S_APP_PARSE_RESULT result;
    S_APP_OPTIONS& options = result.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (emu::ParseProgramOption(args, i, options, result.error)) {
            // A true return means the option was recognised, not that it was valid, so the error
            // text decides.
            if (!result.error.empty()) {
                return result;
            }
        } else if (!arg.empty() && arg.front() == '-') {
            result.error = "unknown option '" + arg + "'";
            return result;
        } else {
            // An empty argument also ends up here, because the test above keeps it away from
            // front().
            result.error = "unexpected argument '" + arg + "'";
            return result;
        }
    }
    // Waits until the loop is done because it weighs two options that may come in either order.
    result.error = emu::CheckCaptureOptions(options.capture, options.emulateProfile);
    return result;
}

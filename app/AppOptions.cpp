#include "app/AppOptions.h"

#include "emulator/EmulationScope.h"

const char* const kAppUsage =
    "Usage: HalvernBDDriveUtility_VKD-M07 [--emulate[=PROFILE]]\n"
    "\n"
    "The Halvern BD Drive Utility window for the drive families VKD-M07 and VKD-M09.\n"
    "Without options it looks for the supported drives among the machine's optical drives.\n"
    "\n"
    "Options:\n"
    "  --emulate[=PROFILE] use emulated drives (the built-in pair, or a JSON profile)\n"
    "  --help              show this help\n"
    "  --version           show the version\n";

S_APP_PARSE_RESULT ParseAppArguments(std::span<const std::string> args) {
    S_APP_PARSE_RESULT result;
    S_APP_OPTIONS& options = result.options;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (emu::ParseEmulateOption(arg, options.emulateProfile, result.error)) {
            options.emulate = true;
            if (!result.error.empty()) {
                return result;
            }
        } else if (!arg.empty() && arg.front() == '-') {
            result.error = "unknown option '" + arg + "'";
            return result;
        } else {
            result.error = "unexpected argument '" + arg + "'";
            return result;
        }
    }
    return result;
}

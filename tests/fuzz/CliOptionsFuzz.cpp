// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line parser over any arguments (the input split at zero bytes), and the set
// command's value parser over any pair.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/SetCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    const cli::S_CLI_PARSE_RESULT parsed = cli::ParseCliArguments(args);
    if (parsed.error.empty() && !parsed.options.help && !parsed.options.version &&
        parsed.options.command.empty()) {
        __builtin_trap();  // accepted without a command
    }
    if (args.size() >= 2) {
        std::string error;
        if (!cli::ParseSetRequest(args[0], args[1], error) && error.empty()) {
            __builtin_trap();  // refused without a reason
        }
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliOptions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string_view>

#include "cli/SetCommand.h"
#include "emulator/EmulationScope.h"

namespace cli {

const char* const kCliExitStatusTable =
    "  0  success\n"
    "  1  no supported drive; no drive, or no supported one, at the letter; the drive cannot\n"
    "     be opened, the system refused its commands, or it went away meanwhile; the output\n"
    "     cannot be written; set: the drive does not report the value afterwards, or does\n"
    "     not keep a saved one; apply: the drive does not report a value of the file\n"
    "     afterwards; cdcheck: the disc is not available\n"
    "  2  usage error (nothing is sent to any drive); a capture file that cannot be read or\n"
    "     written; --strict: a command the capture does not hold\n"
    "  3  cdcheck: cancelled\n"
    "  4  cdcheck: the check finished but the picture could not be written\n"
    "  5  set: the page does not allow the change (apply: one of the file's); cdcheck: the\n"
    "     drive does not offer the check (nothing is written)\n"
    "  6  the drive is busy: another program of this utility is changing or checking it\n"
    "     (after --wait), or another program holds it exclusively (a disc writer); nothing\n"
    "     was sent to it\n"
    "  apply --all ends with the worst status of its drives: 6, then 1, then 5, then 0.\n";

const std::string kCliUsage =
    std::string(
        "Usage: halvern-drive [--emulate[=PROFILE]] [--record FILE] [--strict] [--drive LETTER]\n"
        "                     [--json] [--trace] [--wait SECONDS] COMMAND\n"
        "\n"
        "Commands:\n"
        "  list [--all]        supported drives (--all: every optical device, and why it is not\n"
        "                      supported)\n"
        "  settings            the drive's feature settings\n"
        "  reset [--yes]       restore the factory default settings (asks first)\n"
        "  status [--watch]    read quality counters and disc information (--watch: every second)\n"
        "  clear-counters      clear the read quality counters\n"
        "  cdcheck [--quick] [--image FILE.png]\n"
        "                      check the quality of an audio CD (--quick: sample the disc;\n"
        "                      --image: save the result picture); Ctrl-C cancels\n"
        "  diagnose            what a bug report needs: versions, kernel, device nodes and their\n"
        "                      access, the drives' answers (nothing private)\n"
        "  set SETTING VALUE [--save] [--yes]\n"
        "                      change one setting as its page does (--save: also save it in the\n"
        "                      drive; --yes: answer the page's questions with OK)\n"
        "  apply FILE|- [--save] [--check] [--all]\n"
        "                      make the drive's settings those of FILE (keys of settings --json's\n"
        "                      \"settings\"), changing only what differs (--check: change "
        "nothing,\n"
        "                      say what would change; --all: every supported drive)\n"
        "  metrics [--output FILE] [--results DIR]\n"
        "                      the drives' state in the Prometheus text format (--output: write\n"
        "                      FILE atomically; --results: the CD check results kept in DIR)\n"
        "\n"
        "Options:\n") +
    emu::kEmulationOptionsUsage +
    std::string(
        "  --drive LETTER      the drive to use (default: the first listed drive)\n"
        "  --json              print the result, or the failure, as one JSON object (status\n"
        "                      --watch: one object per line)\n"
        "  --trace             print every SCSI command to standard error\n"
        "  --wait SECONDS      how long a change or a CD check waits for a drive that another\n"
        "                      program of this utility is using (default 5; 0: do not wait)\n"
        "  -h, --help          show this help\n"
        "  -V, --version       show the version\n"
        "\n"
        "Results go to standard output, messages and questions to standard error.\n"
        "\n"
        "Exit status:\n");

namespace {

struct S_COMMAND_FLAGS {
    const char* command;
    const char* flag;
    bool S_CLI_OPTIONS::*member;
};

constexpr std::array<const char*, 10> kCommands = {
    "list", "settings", "reset",    "status", "clear-counters",
    "set",  "cdcheck",  "diagnose", "apply",  "metrics"};

const S_COMMAND_FLAGS kCommandFlags[] = {
    {"list", "--all", &S_CLI_OPTIONS::all},       {"reset", "--yes", &S_CLI_OPTIONS::yes},
    {"status", "--watch", &S_CLI_OPTIONS::watch}, {"set", "--save", &S_CLI_OPTIONS::save},
    {"set", "--yes", &S_CLI_OPTIONS::yes},        {"cdcheck", "--quick", &S_CLI_OPTIONS::quick},
    {"apply", "--save", &S_CLI_OPTIONS::save},    {"apply", "--check", &S_CLI_OPTIONS::check},
    {"apply", "--all", &S_CLI_OPTIONS::all},
};

// Options of one command that take a value: --NAME VALUE or --NAME=VALUE.
struct S_COMMAND_VALUE {
    const char* command;
    const char* flag;
    std::optional<std::string> S_CLI_OPTIONS::*member;
    const char* what;
};

const S_COMMAND_VALUE kCommandValues[] = {
    {"metrics", "--output", &S_CLI_OPTIONS::outputPath, "a file name"},
    {"metrics", "--results", &S_CLI_OPTIONS::resultsDir, "a folder"},
};

// "NAME VALUE" or "NAME=VALUE" at args[index], moving index past a separate value: nullopt for
// another argument, false when the value is missing.
std::optional<bool> OptionValue(std::span<const std::string> args, std::size_t& index,
                                std::string_view name, std::string& value) {
    const std::string& arg = args[index];
    if (arg == name) {
        if (index + 1 >= args.size()) {
            return false;
        }
        value = args[++index];
        return true;
    }
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
        arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return std::nullopt;
}

// A number of seconds from 0 to a day, with a fraction if need be.
bool ParseWaitSeconds(const std::string& value, std::chrono::milliseconds& wait) {
    if (value.empty() || value.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(value.begin(), value.end(), '.') > 1 || value == ".") {
        return false;
    }
    const double seconds = std::strtod(value.c_str(), nullptr);
    if (!(seconds >= 0.0 && seconds <= 86400.0)) {
        return false;
    }
    wait = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000.0 + 0.5));
    return true;
}

bool ParseDriveLetter(std::string value, char& letter) {
    if (value.size() == 2 && value[1] == ':') {
        value.pop_back();
    }
    if (value.size() != 1) {
        return false;
    }
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    if (upper < 'C' || upper > 'Z') {
        return false;
    }
    letter = upper;
    return true;
}

}  // namespace

S_CLI_PARSE_RESULT ParseCliArguments(std::span<const std::string> args) {
    S_CLI_PARSE_RESULT result;
    S_CLI_OPTIONS& options = result.options;
    struct S_FLAG {
        std::string flag;
        bool beforeCommand;
    };
    std::vector<S_FLAG> commandFlags;
    std::string value;
    std::vector<std::string> valueFlags;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty()) {
            result.error = "empty argument";
            return result;
        }
        if (arg == "-V") {
            options.version = true;
        } else if (emu::ParseProgramOption(args, i, options, result.error)) {
            if (!result.error.empty()) {
                return result;
            }
        } else if (const std::optional<bool> given = OptionValue(args, i, "--drive", value)) {
            if (!*given) {
                result.error = "--drive needs a drive letter";
                return result;
            }
            if (!ParseDriveLetter(value, options.driveLetter)) {
                result.error = "'" + value + "' is not a drive letter (C to Z)";
                return result;
            }
        } else if (const std::optional<bool> image = OptionValue(args, i, "--image", value)) {
            if (!*image || value.empty()) {
                result.error = "--image needs a file name";
                return result;
            }
            options.imagePath = value;
        } else if (const std::optional<bool> wait = OptionValue(args, i, "--wait", value)) {
            if (!*wait) {
                result.error = "--wait needs a number of seconds";
                return result;
            }
            if (!ParseWaitSeconds(value, options.wait)) {
                result.error = "'" + value + "' is not a number of seconds (0 to 86400)";
                return result;
            }
        } else if (const auto entry =
                       std::find_if(std::begin(kCommandValues), std::end(kCommandValues),
                                    [&](const S_COMMAND_VALUE& known) {
                                        const std::string flag = known.flag;
                                        return arg == flag || arg.rfind(flag + "=", 0) == 0;
                                    });
                   entry != std::end(kCommandValues)) {
            const std::string flag = entry->flag;
            std::optional<std::string>& target = options.*entry->member;
            if (arg == flag && i + 1 < args.size()) {
                target = args[++i];
            } else if (arg != flag) {
                target = arg.substr(flag.size() + 1);
            }
            if (!target || target->empty()) {
                result.error = flag + " needs " + entry->what;
                return result;
            }
            valueFlags.push_back(flag);
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            commandFlags.push_back({arg, options.command.empty()});
        } else if (!arg.empty() && arg[0] == '-' && arg.size() > 1) {
            result.error = "unknown option '" + arg + "'";
            return result;
        } else if (options.command.empty()) {
            options.command = arg;
        } else {
            options.operands.push_back(arg);
        }
    }
    if (options.help || options.version) {
        return result;
    }
    result.error = emu::CheckCaptureOptions(options.capture, options.emulateProfile);
    if (!result.error.empty()) {
        return result;
    }
    if (options.command.empty()) {
        result.error = "no command given";
        return result;
    }
    if (std::find(kCommands.begin(), kCommands.end(), options.command) == kCommands.end()) {
        result.error = "unknown command '" + options.command + "'";
        return result;
    }
    if (options.imagePath && options.command != "cdcheck") {
        result.error = "--image goes with cdcheck";
        return result;
    }
    for (const std::string& flag : valueFlags) {
        for (const S_COMMAND_VALUE& entry : kCommandValues) {
            if (flag == entry.flag && options.command != entry.command) {
                result.error = flag + " goes with " + entry.command;
                return result;
            }
        }
    }
    for (const S_FLAG& flag : commandFlags) {
        bool known = false;
        bool anyCommand = false;
        for (const S_COMMAND_FLAGS& entry : kCommandFlags) {
            anyCommand = anyCommand || flag.flag == entry.flag;
            if (options.command == entry.command && flag.flag == entry.flag) {
                options.*entry.member = true;
                known = true;
            }
        }
        if (!known) {
            // Only an option that some command takes is wrong "for" this one.
            result.error = "unknown option '" + flag.flag + "'";
            if (anyCommand && !flag.beforeCommand) {
                result.error += " for '" + options.command + "'";
            }
            return result;
        }
    }
    if (options.command == "set") {
        if (options.operands.size() < 2) {
            result.error = "set needs a SETTING and a VALUE";
            return result;
        }
        if (options.operands.size() == 2 &&
            !ParseSetRequest(options.operands[0], options.operands[1], result.error)) {
            return result;
        }
    }
    if (options.command == "apply" && options.operands.empty()) {
        result.error = "apply needs a FILE (or - for standard input)";
        return result;
    }
    if (options.all && options.driveLetter != 0 && options.command == "apply") {
        result.error = "--all and --drive exclude each other";
        return result;
    }
    const std::size_t operandCount = options.command == "set"     ? 2
                                     : options.command == "apply" ? 1
                                                                  : 0;
    if (options.operands.size() > operandCount) {
        result.error = "unexpected argument '" + options.operands[operandCount] + "'";
        return result;
    }
    return result;
}

}  // namespace cli

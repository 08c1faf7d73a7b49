// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliOptions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "cli/SetCommand.h"
#include "emulator/EmulationScope.h"

namespace cli {

const char* const kCliExitStatusTable =
    "  0  success\n"
    "  1  no supported drive; no drive, or no supported one, at the letter; the drive cannot\n"
    "     be opened, the system refused its commands, or it went away meanwhile; the output\n"
    "     cannot be written; set: the drive does not report the value afterwards, or does\n"
    "     not keep a saved one; cdcheck: the disc is not available\n"
    "  2  usage error (nothing is sent to any drive); a capture file that cannot be read or\n"
    "     written; --strict: a command the capture does not hold\n"
    "  3  cdcheck: cancelled\n"
    "  4  cdcheck: the check finished but the picture could not be written\n"
    "  5  set: the page does not allow the change; cdcheck: the drive does not offer the\n"
    "     check (nothing is written)\n"
    "  6  the drive is busy: another program of this utility is changing or checking it\n"
    "     (after --wait), or another program holds it exclusively (a disc writer); nothing\n"
    "     was sent to it\n";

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

constexpr std::array<const char*, 8> kCommands = {
    "list", "settings", "reset", "status", "clear-counters", "set", "cdcheck", "diagnose"};

const S_COMMAND_FLAGS kCommandFlags[] = {
    {"list", "--all", &S_CLI_OPTIONS::all},       {"reset", "--yes", &S_CLI_OPTIONS::yes},
    {"status", "--watch", &S_CLI_OPTIONS::watch}, {"set", "--save", &S_CLI_OPTIONS::save},
    {"set", "--yes", &S_CLI_OPTIONS::yes},        {"cdcheck", "--quick", &S_CLI_OPTIONS::quick},
};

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
        } else if (arg == "--drive" || arg.rfind("--drive=", 0) == 0) {
            std::string value;
            if (arg == "--drive") {
                if (i + 1 >= args.size()) {
                    result.error = "--drive needs a drive letter";
                    return result;
                }
                value = args[++i];
            } else {
                value = arg.substr(8);
            }
            if (!ParseDriveLetter(value, options.driveLetter)) {
                result.error = "'" + value + "' is not a drive letter (C to Z)";
                return result;
            }
        } else if (arg == "--image" || arg.rfind("--image=", 0) == 0) {
            if (arg == "--image") {
                if (i + 1 >= args.size()) {
                    result.error = "--image needs a file name";
                    return result;
                }
                options.imagePath = args[++i];
            } else {
                options.imagePath = arg.substr(8);
            }
            if (options.imagePath->empty()) {
                result.error = "--image needs a file name";
                return result;
            }
        } else if (arg == "--wait" || arg.rfind("--wait=", 0) == 0) {
            std::string value;
            if (arg == "--wait") {
                if (i + 1 >= args.size()) {
                    result.error = "--wait needs a number of seconds";
                    return result;
                }
                value = args[++i];
            } else {
                value = arg.substr(7);
            }
            if (!ParseWaitSeconds(value, options.wait)) {
                result.error = "'" + value + "' is not a number of seconds (0 to 86400)";
                return result;
            }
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
    const std::size_t operandCount = options.command == "set" ? 2 : 0;
    if (options.operands.size() > operandCount) {
        result.error = "unexpected argument '" + options.operands[operandCount] + "'";
        return result;
    }
    return result;
}

}  // namespace cli

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliOptions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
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

// A number of seconds from 0 to a day, with a fraction if need be.
bool ReadWaitSeconds(const std::string& value, S_CLI_OPTIONS& options) {
    if (value.empty() || value.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(value.begin(), value.end(), '.') > 1 || value == ".") {
        return false;
    }
    const double seconds = std::strtod(value.c_str(), nullptr);
    if (!(seconds >= 0.0 && seconds <= 86400.0)) {
        return false;
    }
    options.wait = std::chrono::milliseconds(std::llround(seconds * 1000.0));
    return true;
}

// C to Z, in either case, with or without the colon.
bool ReadDriveLetter(const std::string& value, S_CLI_OPTIONS& options) {
    const std::string_view letter =
        value.size() == 2 && value[1] == ':' ? std::string_view(value).substr(0, 1) : value;
    if (letter.size() != 1) {
        return false;
    }
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    if (upper < 'C' || upper > 'Z') {
        return false;
    }
    options.driveLetter = upper;
    return true;
}

// One option of halvern-drive (those it shares with the window are emu::ParseProgramOption's).
// A flag sets its member. An option with a value takes it as --NAME VALUE or --NAME=VALUE and
// either keeps it as it is (text, which must not be empty) or reads it (read; a value it refuses
// "is not" invalid). An option of some commands only is checked once the command is known.
struct S_OPTION {
    std::string_view name;
    const char* value = nullptr;                 // what the value is; nullptr for a flag
    std::array<std::string_view, 2> commands{};  // the commands that take it; none: every one
    bool S_CLI_OPTIONS::*flag = nullptr;
    std::optional<std::string> S_CLI_OPTIONS::*text = nullptr;
    bool (*read)(const std::string& value, S_CLI_OPTIONS& options) = nullptr;
    const char* invalid = nullptr;
};

const S_OPTION kOptions[] = {
    {.name = "-V", .flag = &S_CLI_OPTIONS::version},
    {.name = "--json", .flag = &S_CLI_OPTIONS::json},
    {.name = "--trace", .flag = &S_CLI_OPTIONS::trace},
    {.name = "--drive",
     .value = "a drive letter",
     .read = ReadDriveLetter,
     .invalid = "a drive letter (C to Z)"},
    {.name = "--wait",
     .value = "a number of seconds",
     .read = ReadWaitSeconds,
     .invalid = "a number of seconds (0 to 86400)"},
    {.name = "--all", .commands = {"list", "apply"}, .flag = &S_CLI_OPTIONS::all},
    {.name = "--yes", .commands = {"reset", "set"}, .flag = &S_CLI_OPTIONS::yes},
    {.name = "--watch", .commands = {"status"}, .flag = &S_CLI_OPTIONS::watch},
    {.name = "--save", .commands = {"set", "apply"}, .flag = &S_CLI_OPTIONS::save},
    {.name = "--check", .commands = {"apply"}, .flag = &S_CLI_OPTIONS::check},
    {.name = "--quick", .commands = {"cdcheck"}, .flag = &S_CLI_OPTIONS::quick},
    {.name = "--image",
     .value = "a file name",
     .commands = {"cdcheck"},
     .text = &S_CLI_OPTIONS::imagePath},
    {.name = "--output",
     .value = "a file name",
     .commands = {"metrics"},
     .text = &S_CLI_OPTIONS::outputPath},
    {.name = "--results",
     .value = "a folder",
     .commands = {"metrics"},
     .text = &S_CLI_OPTIONS::resultsDir},
};

// The commands, and the words each takes after it.
struct S_COMMAND {
    std::string_view name;
    std::size_t operands = 0;
    const char* needs = nullptr;  // the usage error when fewer are given
};

const S_COMMAND kCommands[] = {
    {"list"},    {"settings"},       {"reset"},
    {"status"},  {"clear-counters"}, {"set", 2, "set needs a SETTING and a VALUE"},
    {"cdcheck"}, {"diagnose"},       {"apply", 1, "apply needs a FILE (or - for standard input)"},
    {"metrics"},
};

// An option whose command is not known yet where it is given.
struct S_COMMAND_OPTION {
    const S_OPTION* option;  // nullptr: an option that no command takes
    std::string given;
    bool beforeCommand;
};

bool TakesValue(const S_OPTION& option) {
    return option.value != nullptr;
}

bool IsCommandOption(const S_OPTION& option) {
    return !option.commands[0].empty();
}

// The entry of "--NAME" or, for an option with a value, "--NAME=VALUE".
const S_OPTION* FindOption(const std::string& arg) {
    for (const S_OPTION& option : kOptions) {
        if (arg == option.name ||
            (TakesValue(option) && arg.size() > option.name.size() &&
             arg.starts_with(option.name) && arg[option.name.size()] == '=')) {
            return &option;
        }
    }
    return nullptr;
}

const S_COMMAND* FindCommand(const std::string& name) {
    for (const S_COMMAND& command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

// Stores the option at args[index], moving index past a separate value: the usage error, or
// empty.
std::string ReadOption(const S_OPTION& option, std::span<const std::string> args,
                       std::size_t& index, S_CLI_OPTIONS& options) {
    if (!TakesValue(option)) {
        options.*option.flag = true;
        return {};
    }
    const std::string& arg = args[index];
    const auto needs = [&option] { return std::string(option.name) + " needs " + option.value; };
    std::string value;
    if (arg.size() > option.name.size()) {
        value = arg.substr(option.name.size() + 1);
    } else if (index + 1 < args.size()) {
        value = args[++index];
    } else {
        return needs();
    }
    if (option.text != nullptr) {
        if (value.empty()) {
            return needs();
        }
        options.*option.text = value;
        return {};
    }
    if (!option.read(value, options)) {
        return "'" + value + "' is not " + option.invalid;
    }
    return {};
}

// Takes args[index] (and the value of an option), moving index past a separate value: the
// usage error, or empty. Options that depend on the command go to commandOptions.
std::string ReadArgument(std::span<const std::string> args, std::size_t& index,
                         S_CLI_OPTIONS& options, std::vector<S_COMMAND_OPTION>& commandOptions) {
    const std::string& arg = args[index];
    if (arg.empty()) {
        return "empty argument";
    }
    std::string error;
    if (emu::ParseProgramOption(args, index, options, error)) {
        return error;
    }
    if (const S_OPTION* option = FindOption(arg)) {
        error = ReadOption(*option, args, index, options);
        if (error.empty() && IsCommandOption(*option)) {
            commandOptions.push_back({option, std::string(option->name), options.command.empty()});
        }
        return error;
    }
    if (arg.starts_with("--") && arg.size() > 2) {
        // Unknown to every command: said once the command is known to be right.
        commandOptions.push_back({nullptr, arg, options.command.empty()});
    } else if (arg[0] == '-' && arg.size() > 1) {
        return "unknown option '" + arg + "'";
    } else if (options.command.empty()) {
        options.command = arg;
    } else {
        options.operands.push_back(arg);
    }
    return {};
}

// An option with a value names the command it goes with; a flag of other commands is unknown
// "for" this one, when it comes after the command.
std::string CheckCommandOption(const S_COMMAND_OPTION& given, const std::string& command) {
    const S_OPTION* option = given.option;
    if (option != nullptr && std::find(option->commands.begin(), option->commands.end(), command) !=
                                 option->commands.end()) {
        return {};
    }
    if (option != nullptr && TakesValue(*option)) {
        return given.given + " goes with " + std::string(option->commands[0]);
    }
    std::string error = "unknown option '" + given.given + "'";
    if (option != nullptr && !given.beforeCommand) {
        error += " for '" + command + "'";
    }
    return error;
}

std::string CheckOperands(const S_COMMAND& command, const S_CLI_OPTIONS& options) {
    const std::vector<std::string>& operands = options.operands;
    if (operands.size() < command.operands) {
        return command.needs;
    }
    std::string error;
    if (command.name == "set" && operands.size() == 2 &&
        !ParseSetRequest(operands[0], operands[1], error)) {
        return error;
    }
    if (command.name == "apply" && options.all && options.driveLetter != 0) {
        return "--all and --drive exclude each other";
    }
    if (operands.size() > command.operands) {
        return "unexpected argument '" + operands[command.operands] + "'";
    }
    return {};
}

// Once every argument is read: the usage error of the command and its options, or empty.
std::string CheckCommand(const S_CLI_OPTIONS& options,
                         const std::vector<S_COMMAND_OPTION>& commandOptions) {
    std::string error = emu::CheckCaptureOptions(options.capture, options.emulateProfile);
    if (!error.empty()) {
        return error;
    }
    if (options.command.empty()) {
        return "no command given";
    }
    const S_COMMAND* command = FindCommand(options.command);
    if (command == nullptr) {
        return "unknown command '" + options.command + "'";
    }
    for (const S_COMMAND_OPTION& given : commandOptions) {
        error = CheckCommandOption(given, options.command);
        if (!error.empty()) {
            return error;
        }
    }
    return CheckOperands(*command, options);
}

}  // namespace

S_CLI_PARSE_RESULT ParseCliArguments(std::span<const std::string> args) {
    S_CLI_PARSE_RESULT result;
    std::vector<S_COMMAND_OPTION> commandOptions;
    for (std::size_t i = 0; i < args.size() && result.error.empty(); ++i) {
        result.error = ReadArgument(args, i, result.options, commandOptions);
    }
    if (result.error.empty() && !result.options.help && !result.options.version) {
        result.error = CheckCommand(result.options, commandOptions);
    }
    return result;
}

}  // namespace cli

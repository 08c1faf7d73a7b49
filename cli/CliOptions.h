// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command-line parsing of halvern-drive.
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/EmulationScope.h"

namespace cli {

// How long a change waits by default for a drive that another program holds.
inline constexpr std::chrono::milliseconds kDefaultDriveWait{5000};

// --help, --version, --emulate[=PROFILE], --record FILE, --strict and the command's own.
struct S_CLI_OPTIONS : emu::S_PROGRAM_OPTIONS {
    char driveLetter = 0;  // --drive; 0 = the first listed drive
    bool json = false;
    bool trace = false;
    std::string command;
    std::vector<std::string> operands;      // words after the command (set: SETTING VALUE)
    bool all = false;                       // list --all, apply --all
    bool check = false;                     // apply --check
    bool yes = false;                       // reset --yes, set --yes
    bool watch = false;                     // status --watch
    bool save = false;                      // set --save, apply --save
    bool quick = false;                     // cdcheck --quick
    std::optional<std::string> imagePath;   // cdcheck --image FILE.png
    std::optional<std::string> outputPath;  // metrics --output FILE
    std::optional<std::string> resultsDir;  // metrics --results DIR
    // --wait SECONDS: how long a change waits for a drive that another program holds.
    std::chrono::milliseconds wait = kDefaultDriveWait;
};

struct S_CLI_PARSE_RESULT {
    S_CLI_OPTIONS options;
    std::string error;  // empty when the arguments are valid
};

// args excludes the program name.
S_CLI_PARSE_RESULT ParseCliArguments(std::span<const std::string> args);

// The usage text; the exit status table follows it.
extern const std::string kCliUsage;
// The exit statuses, as --help, the README and the manual page give them.
extern const char* const kCliExitStatusTable;

}  // namespace cli

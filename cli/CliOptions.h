#pragma once
// Command-line parsing of halvern-drive.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/EmulationScope.h"

namespace cli {

struct S_CLI_OPTIONS {
    bool help = false;
    bool version = false;
    bool emulate = false;
    std::optional<std::string> emulateProfile;  // --emulate=PROFILE
    emu::S_CAPTURE_OPTIONS capture;             // --record FILE, --strict
    char driveLetter = 0;                       // --drive; 0 = the first listed drive
    bool json = false;
    bool trace = false;
    std::string command;
    std::vector<std::string> operands;     // words after the command (set: SETTING VALUE)
    bool all = false;                      // list --all
    bool yes = false;                      // reset --yes, set --yes
    bool watch = false;                    // status --watch
    bool save = false;                     // set --save
    bool quick = false;                    // cdcheck --quick
    std::optional<std::string> imagePath;  // cdcheck --image FILE.png
};

struct S_CLI_PARSE_RESULT {
    S_CLI_OPTIONS options;
    std::string error;  // empty when the arguments are valid
};

// args excludes the program name.
S_CLI_PARSE_RESULT ParseCliArguments(std::span<const std::string> args);

extern const char* const kCliUsage;

}  // namespace cli

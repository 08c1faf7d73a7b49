// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command-line options of the windowed program: --emulate[=PROFILE], --record FILE,
// --strict, --help, --version.
#include <optional>
#include <span>
#include <string>

#include "emulator/EmulationScope.h"

inline constexpr const char* kAppProgramName = "HalvernBDDriveUtility_VKD-M07";

// --help, --version, --emulate[=PROFILE], --record FILE, --strict.
struct S_APP_OPTIONS : emu::S_PROGRAM_OPTIONS {};

struct S_APP_PARSE_RESULT {
    S_APP_OPTIONS options;
    std::string error;  // empty when the arguments are valid
};

// args excludes the program name.
S_APP_PARSE_RESULT ParseAppArguments(std::span<const std::string> args);

extern const std::string kAppUsage;

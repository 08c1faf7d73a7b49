// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The audio CD check on a terminal: runs the engine on the drive it is given, shows the
// progress, the track line and the remaining time, prints the coloured report and can save the
// result picture.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "drive/DriveClaim.h"

#include "platform/terminal/Terminal.h"

struct S_TERMINAL_CDCHECK_OPTIONS {
    bool quick = false;                              // Quick mode instead of Full
    std::optional<std::filesystem::path> imagePath;  // PNG of the result picture
    // A terminal gets one progress line redrawn in place, as wide as the terminal; anything
    // else a line per step. Colours only as far as the terminal shows them.
    platform::S_TERMINAL_STYLE style;
    // The terminal's width in columns, asked before each redraw; 0 or no function: 80.
    std::function<int()> columns;
    // Set by the caller (on Ctrl-C) to cancel the check as the dialog's Cancel does. Output
    // that can no longer be written cancels it too.
    std::atomic<bool>* cancel = nullptr;
    // Print the report after a finished check (off when the caller reports the result).
    bool report = true;
};

// Exit codes of RunTerminalCdCheck.
inline constexpr int kCdCheckExitFinished = 0;
inline constexpr int kCdCheckExitNotAvailable = 1;  // also when the check could not start
inline constexpr int kCdCheckExitCancelled = 3;     // cancelled or not completed
// The check finished but the picture could not be written (the report was printed).
inline constexpr int kCdCheckExitImageFailed = 4;

struct S_TERMINAL_CDCHECK_RESULT {
    int exitCode = kCdCheckExitFinished;
    std::string reason;  // why the check did not finish, or why the picture was not written
};

struct ScsiDevice;

// The progress line for a terminal of columns: the step, the bar, the percentage and the
// remaining time, never reaching the last column (so the terminal never wraps it). What does
// not fit goes in this order: the time, bar width down to its minimum, the bar, the
// percentage, and only then the end of the step.
std::string TerminalProgressLine(std::string_view step, std::intptr_t percent,
                                 std::string_view time, int columns);

// Runs one check on device, which the caller has claimed for it (claim) and checked offers it.
// Progress and the report go to out; err gets what went wrong on the way. The result model is
// reset first, as the page does, and gets the run's result when the worker has ended. The
// picture is written after a check that finished or was cancelled, not when the disc was not
// available.
S_TERMINAL_CDCHECK_RESULT RunTerminalCdCheck(const S_TERMINAL_CDCHECK_OPTIONS& options,
                                             std::shared_ptr<ScsiDevice> device, CDriveClaim claim,
                                             std::ostream& out, std::ostream& err);

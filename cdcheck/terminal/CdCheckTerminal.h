#pragma once
// The audio CD check on a terminal: runs the engine on the drive open in ScsiDevice, shows the
// progress, the track line and the remaining time, prints the coloured report and can save the
// result picture.
#include <atomic>
#include <filesystem>
#include <optional>
#include <ostream>

struct S_TERMINAL_CDCHECK_OPTIONS {
    bool quick = false;                              // Quick mode instead of Full
    std::optional<std::filesystem::path> imagePath;  // PNG of the result picture
    // ANSI colours, and one line that updates in place instead of a line per step.
    bool colour = false;
    // Set by the caller (on Ctrl-C) to cancel the check as the dialog's Cancel does.
    std::atomic<bool>* cancel = nullptr;
};

// Exit codes of RunTerminalCdCheck.
inline constexpr int kCdCheckExitFinished = 0;
inline constexpr int kCdCheckExitNotAvailable = 1;  // also when the check could not start
inline constexpr int kCdCheckExitCancelled = 3;     // cancelled or not completed
// The check finished but the picture could not be written (the report was printed).
inline constexpr int kCdCheckExitImageFailed = 4;

// Runs one check on the selected drive, which the caller has checked offers it. Progress and
// the report go to out, problems to err. The result model is reset first, as the page does.
// The picture is written after a check that finished or was cancelled, not when the disc was
// not available.
int RunTerminalCdCheck(const S_TERMINAL_CDCHECK_OPTIONS& options, std::ostream& out,
                       std::ostream& err);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command-line front end, callable from tests with its own streams.
#include <atomic>
#include <iosfwd>
#include <span>
#include <string>

#include "platform/terminal/Terminal.h"

namespace cli {

// Set by the interrupt handler; status --watch stops when it is set.
extern std::atomic<bool> g_bCliInterrupted;
// True while a command runs that an interrupt ends cleanly (status --watch, cdcheck).
extern std::atomic<bool> g_bCliInterruptible;
// A signal that ends the program once the interrupted command has cleaned up (SIGHUP, SIGQUIT,
// SIGPIPE); 0 for none. The program then exits with 128 + the signal's number, as a shell
// reports a program that signal ended.
extern std::atomic<int> g_nCliEndingSignal;
// What standard output and standard error are (set by main): a terminal gets progress lines
// redrawn in place, and colours as far as it has them.
extern platform::S_TERMINAL_STYLE g_cliOutStyle;
extern platform::S_TERMINAL_STYLE g_cliErrStyle;

// Exit statuses of halvern-drive (the table kCliExitStatusTable explains them).
inline constexpr int kExitOk = 0;
inline constexpr int kExitDrive = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCancelled = 3;
inline constexpr int kExitImageFailed = 4;
inline constexpr int kExitNotAllowed = 5;
// The drive is busy: another program holds it; nothing was sent to it.
inline constexpr int kExitBusy = 6;
// Added to a signal's number for the exit status of a program that signal ended.
inline constexpr int kExitSignalBase = 128;

// Version of the JSON output ("formatVersion"); raised when a key changes meaning or goes.
inline constexpr int kJsonFormatVersion = 1;

// args excludes the program name. Returns the exit status.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           std::istream& in);

}  // namespace cli

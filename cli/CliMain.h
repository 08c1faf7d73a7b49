#pragma once
// The command-line front end, callable from tests with its own streams.
#include <atomic>
#include <iosfwd>
#include <span>
#include <string>

namespace cli {

// Set by the interrupt handler; status --watch stops when it is set.
extern std::atomic<bool> g_bCliInterrupted;
// True while a command runs that an interrupt ends cleanly (status --watch, cdcheck).
extern std::atomic<bool> g_bCliInterruptible;
// Colours and in-place progress lines on the terminal (set by main for a terminal).
extern bool g_bCliColour;

// args excludes the program name. Returns the exit status.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           std::istream& in);

}  // namespace cli

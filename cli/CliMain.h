#pragma once
// The command-line front end, callable from tests with its own streams.
#include <atomic>
#include <iosfwd>
#include <span>
#include <string>

// Set by the interrupt handler; status --watch stops when it is set.
extern std::atomic<bool> g_bCliInterrupted;
// True while status --watch runs, the only loop an interrupt ends cleanly.
extern std::atomic<bool> g_bCliWatching;

// args excludes the program name. Returns the exit status.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           std::istream& in);

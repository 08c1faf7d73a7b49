#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliMain.h"

namespace {
// Ctrl-C ends a watching status loop or a CD check cleanly; elsewhere it ends the program.
void OnInterrupt(int signalNumber) {
    if (cli::g_bCliInterruptible.load()) {
        cli::g_bCliInterrupted.store(true);
        return;
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}
}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const char* term = std::getenv("TERM");
    cli::g_bCliColour = ::isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr &&
                        term != nullptr && std::string(term) != "dumb";
    const std::vector<std::string> args(argv + 1, argv + argc);
    return cli::RunCli(args, std::cout, std::cerr, std::cin);
}

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliMain.h"

namespace {
// Ctrl-C ends a watching status loop cleanly; elsewhere it ends the program as usual.
void OnInterrupt(int signalNumber) {
    if (g_bCliWatching.load()) {
        g_bCliInterrupted.store(true);
        return;
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}
}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunCli(args, std::cout, std::cerr, std::cin);
}

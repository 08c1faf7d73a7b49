// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliMain.h"
#include "platform/files/Files.h"

namespace {
// Ctrl-C and SIGTERM end a watching status loop or a CD check cleanly; elsewhere they end the
// program.
void OnInterrupt(int signalNumber) {
    if (cli::g_bCliInterruptible.load()) {
        cli::g_bCliInterrupted.store(true);
        return;
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// A hang-up (closed terminal or ssh session), SIGQUIT and a closed pipe end the program too, but
// a CD check first gives the drive back (tray free, measurement ended, media notification
// restored); the program then exits as that signal would have ended it.
void OnEndingSignal(int signalNumber) {
    if (cli::g_bCliInterruptible.load()) {
        int none = 0;
        cli::g_nCliEndingSignal.compare_exchange_strong(none, signalNumber);
        cli::g_bCliInterrupted.store(true);
        return;
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// A closed standard stream is given /dev/null, so no file the program opens later takes its
// number (and receives the output). True when standard output was closed.
bool FillClosedStandardStreams() {
    bool outputClosed = false;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            outputClosed = outputClosed || fd == STDOUT_FILENO;
            const int filler = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (filler >= 0 && filler != fd) {
                ::dup2(filler, fd);
                ::close(filler);
            }
        }
    }
    return outputClosed;
}

// Output that did not reach standard output fails the command.
int CheckOutputWritten(int status, bool outputClosed) {
    std::cout.flush();
    const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    if (!failed && !outputClosed) {
        return status;
    }
    const int error = errno;
    std::cerr << "halvern-drive: cannot write the output ("
              << (outputClosed ? "standard output is closed" : platform::ErrorText(error)) << ")\n";
    return status == 0 ? 1 : status;
}
}  // namespace

int main(int argc, char** argv) {
    const bool outputClosed = FillClosedStandardStreams();
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    for (const int ending : {SIGHUP, SIGQUIT, SIGPIPE}) {
        std::signal(ending, OnEndingSignal);
    }
    cli::g_cliOutStyle = platform::DetectTerminalStyle(STDOUT_FILENO);
    cli::g_cliErrStyle = platform::DetectTerminalStyle(STDERR_FILENO);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = cli::RunCli(args, std::cout, std::cerr, std::cin);
    if (const int ending = cli::g_nCliEndingSignal.load(); ending != 0) {
        return cli::kExitSignalBase + ending;  // nobody may be left to read a message
    }
    return CheckOutputWritten(status, outputClosed);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/SetupInstaller.h"

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstdio>

extern char** environ;

namespace launcher {

std::string ToLocalPath(std::string_view installerPath) {
    std::string path(installerPath);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

bool RunInstallerAndWait(std::string_view installerPath) {
    std::string path = ToLocalPath(installerPath);
    std::array<char*, 2> arguments = {path.data(), nullptr};
    std::fflush(stdout);
    std::fflush(stderr);
    // posix_spawn reports a failed exec (missing file, no execute right) as its result.
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, arguments.data(), environ) != 0) {
        return false;
    }
    int nStatus = 0;
    while (waitpid(pid, &nStatus, 0) < 0) {
        if (errno != EINTR) {
            break;
        }
    }
    return true;
}

}  // namespace launcher

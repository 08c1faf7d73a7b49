// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/SetupInstaller.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

// Turns an installer path with backslashes into a local one, runs that program to its end, and
// answers where this program lies and whether a folder is the working directory. The functions
// keep no state, and only RunInstallerAndWait builds on another, ToLocalPath.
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
    // True means that the installer was started; its exit status is not looked at.
    return true;
}

std::optional<std::string> GetProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute()) {
        return std::nullopt;
    }
    return program.parent_path().string();
}

bool IsWorkingDirectory(const std::string& folder) {
    struct stat working {};
    struct stat wanted {};
    if (stat(".", &working) != 0 || stat(folder.c_str(), &wanted) != 0) {
        return false;
    }
    // Device and inode together identify a folder, so another spelling or a link to it matches
    // too.
    return working.st_dev == wanted.st_dev && working.st_ino == wanted.st_ino;
}

}  // namespace launcher

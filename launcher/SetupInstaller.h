// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starts the language's installer and waits for it.
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// The installer path with its backslashes read as directory separators.
std::string ToLocalPath(std::string_view installerPath);

// Starts the program at installerPath (relative to the working directory) directly, with no
// shell and no arguments, and waits without time limit until it has ended. False when it could
// not be started; its own exit code is not reported.
bool RunInstallerAndWait(std::string_view installerPath);

// The folder of the running program, as the kernel names it (/proc/self/exe), or nothing when
// it cannot be told.
std::optional<std::string> GetProgramFolder();

// True when the working directory is folder itself, the same directory by device and inode
// (a mount, a symbolic link or another spelling of the path gives the same pair).
bool IsWorkingDirectory(const std::string& folder);

}  // namespace launcher

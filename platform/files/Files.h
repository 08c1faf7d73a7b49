// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files that a user names (profiles, captures, pictures, saved settings) may be anything: a
// FIFO that nobody writes, a device that never ends, a folder, a link. These open such paths
// without blocking and without side effects, read only regular files and replace only regular
// files, through a temporary file beside them and a rename.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// The system's text for an errno value ("No such file or directory"), as strerror gives it,
// but safe on any thread.
std::string ErrorText(int error);

// What a file of this type is, for messages: "a folder", "a FIFO (named pipe)", "a device",
// "a symbolic link", "a socket"; "a regular file" for one.
std::string DescribeFileType(mode_t mode);

// A regular file opened for reading (read-only, close-on-exec): -1 with reason set ("is a
// FIFO (named pipe), not a regular file", "No such file or directory") for anything else. A
// path that is not a regular file is never opened, so neither a FIFO nor a device is touched.
int OpenRegularFile(const std::string& path, std::string& reason);

// Writes content to path: into a temporary file in the same folder (PATH.tmp-XXXXXX), synced,
// renamed over path, the rename synced. Only a missing path or a regular file is replaced: a
// folder, a device, a FIFO or a symbolic link at path is refused with error saying so. A new
// file gets mode (less the umask), a replaced one keeps its own permissions. On any failure nothing
// but the temporary file is removed, and error tells why.
bool ReplaceFile(const std::string& path, std::string_view content, mode_t mode,
                 std::string& error);

// The name ReplaceFile gives its temporary files of path begins with this (then 6 characters).
inline constexpr std::string_view kTemporaryInfix = ".tmp-";

}  // namespace platform

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>

namespace platform {
namespace {

std::string ErrnoText(const std::string& what) {
    return what + " (" + ErrorText(errno) + ")";
}

// A new file beside path, named PATH.tmp-XXXXXX, created with mode (the kernel takes off the
// umask); -1 with errno set when none can be made.
int CreateTemporary(const std::string& path, mode_t mode, std::string& name) {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = path + std::string(kTemporaryInfix);
        for (int i = 0; i < 6; ++i) {
            name.push_back(kLetters[pick(random)]);
        }
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::string ErrorText(int error) {
    std::array<char, 256> buffer{};
    return ::strerror_r(error, buffer.data(), buffer.size());  // the GNU form: the text
}

std::string DescribeFileType(mode_t mode) {
    if (S_ISREG(mode)) {
        return "a regular file";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO (named pipe)";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    return S_ISSOCK(mode) ? "a socket" : "not a regular file";
}

int OpenRegularFile(const std::string& path, std::string& reason) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        reason = ErrorText(errno);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "is " + DescribeFileType(info.st_mode) + ", not a regular file";
        return -1;
    }
    // Without waiting, in case a FIFO took the file's place since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = ErrorText(errno);
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "is " + DescribeFileType(info.st_mode) + ", not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ReplaceFile(const std::string& path, std::string_view content, mode_t mode,
                 std::string& error) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        error = "the name is a folder";
        return false;
    }
    struct stat info {};
    bool replacing = false;
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            error = "it is " + DescribeFileType(info.st_mode) +
                    "; only a new file or a regular file is written";
            return false;
        }
        mode = info.st_mode & 07777;  // a replaced file keeps its permissions
        replacing = true;
    } else if (errno != ENOENT) {
        error = ErrnoText("cannot look at the file");
        return false;
    }
    std::string temporary;
    const int fd = CreateTemporary(path, mode, temporary);
    if (fd < 0) {
        error = ErrnoText("cannot create a temporary file in " + folder);
        return false;
    }
    const bool written =
        (!replacing || ::fchmod(fd, mode) == 0) && WriteAll(fd, content) && ::fsync(fd) == 0;
    const std::string writeError = written ? "" : ErrnoText("cannot write " + temporary);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        error = written ? ErrnoText("cannot write " + temporary) : writeError;
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = ErrnoText("cannot replace the file");
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

}  // namespace platform

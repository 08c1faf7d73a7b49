// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/files/Files.h"

namespace cli {

// Puts a file in place in one step: the text goes to a hidden temporary file in the target's own
// folder, is synced and closed, and a rename then swaps it in. The steps keep this order because a
// rename ahead of the sync could leave a short file after a crash. A failure once the temporary
// file exists unlinks it again and leaves the old target as it was.
bool WriteFileAtomically(const std::string& path, const std::string& text, unsigned mode,
                         std::string& error) {
    const std::filesystem::path target(path);
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") {
        error = "cannot write " + path + ": the name is a folder";
        return false;
    }
    const std::filesystem::path folder = target.parent_path();
    const std::string folderName = folder.empty() ? "." : folder.string();
    std::string temporary = (folder / ("." + name + ".tmp-XXXXXX")).string();
    const auto fail = [&](const std::string& what) {
        error = what + ": " + platform::ErrorText(errno);
        return false;
    };
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return fail("cannot create a temporary file in " + folderName);
    }
    bool written = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    // write may take fewer bytes than asked, so done moves on by what it took: 10 of 25 bytes
    // leave 15 for the next round. Empty text skips the loop.
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    written = written && ::fsync(fd) == 0;
    // close can overwrite errno, so the earlier error is put aside for the message.
    const int savedErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        errno = written ? errno : savedErrno;
        const bool result = fail("cannot write " + temporary);
        ::unlink(temporary.c_str());
        return result;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const bool result = fail("cannot replace " + path);
        ::unlink(temporary.c_str());
        return result;
    }
    // The rename itself outlasts a crash.
    const int folderFd = ::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

}  // namespace cli

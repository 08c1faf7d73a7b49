// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scsi/DriveLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/files/Files.h"

namespace platform {
namespace {

// /proc/locks of a busy machine is a few kilobytes; more than this is not read.
constexpr std::size_t kProcLocksLimit = 1 << 20;
// The largest 64-bit count has 20 digits, so with its newline it takes 21 bytes and fits.
constexpr std::size_t kCounterLimit = 32;

std::string ReadBounded(const std::string& path, std::size_t limit) {
    return ReadBoundedFile(path, limit);
}

}  // namespace

// An empty result can mean a failed open as well as an empty file; callers get no errno.
// O_NOFOLLOW covers just the last part of the path, so a link further up, such as /proc/self,
// still works.
std::string ReadBoundedFile(const std::string& path, std::size_t limit) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    std::array<char, 4096> buffer{};
    while (text.size() < limit) {
        const ssize_t length = read(fd, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR) {
            continue;
        }
        // End of file and a read error both end the loop, EAGAIN from a FIFO included, and what
        // was read before is kept.
        if (length <= 0) {
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(length));
    }
    close(fd);
    // Reads come in blocks of up to 4096 bytes and can overshoot: with limit 32, a 100-byte file
    // is first read whole and then cut to 32.
    if (text.size() > limit) {
        text.resize(limit);
    }
    return text;
}

namespace {

// Takes the leading digits, so "12\n" gives 12. Text that starts with no digit, or a number too
// large for 64 bits, gives 0, the same as a counter never written.
std::uint64_t ParseCount(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    static_cast<void>(end);
    return error == std::errc() ? value : 0;
}

int FlockOperation(ELockMode mode) {
    return mode == ELockMode::Shared ? LOCK_SH : LOCK_EX;
}

// LOCK_NB turns a wait into EWOULDBLOCK, reported as Busy. Changing between shared and exclusive
// is not atomic in flock: the old lock is dropped first, so after Busy on a conversion the caller
// must not count on still holding it.
ELockAttempt Flock(int fd, int operation) {
    for (;;) {
        if (flock(fd, operation | LOCK_NB) == 0) {
            return ELockAttempt::Taken;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EWOULDBLOCK ? ELockAttempt::Busy : ELockAttempt::Failed;
    }
}

std::optional<S_LOCK_HOLDER> HolderOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    // /proc/locks names a file by its filesystem's device number and its inode, hence st_dev here
    // and not st_rdev, even when fd is a device node.
    const std::optional<int> pid =
        FindFlockHolder(ReadBounded("/proc/locks", kProcLocksLimit), info.st_dev, info.st_ino);
    if (!pid) {
        return std::nullopt;
    }
    return DescribeLockHolder(*pid);
}

// The counter is rewritten in place, only ever under the drive's lock: a lock file must keep its
// inode, and a torn write only reads as another count, which makes a reader look once more.
void WriteCount(int fd, std::uint64_t count) {
    const std::string text = std::to_string(count) + "\n";
    // Truncation comes after a complete write, so the file is never emptied first. It matters when
    // the new text is shorter: "1\n" over unreadable text would otherwise leave the old tail
    // behind it.
    if (pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
        static_cast<void>(ftruncate(fd, static_cast<off_t>(text.size())));
    }
}

std::uint64_t ReadCount(int fd) {
    std::array<char, kCounterLimit> buffer{};
    // pread at offset 0 leaves the file position alone, so repeated reads on one descriptor see
    // the start again. A newly created file gives 0, and its first bump writes 1.
    const ssize_t length = pread(fd, buffer.data(), buffer.size(), 0);
    if (length <= 0) {
        return 0;
    }
    std::string_view text(buffer.data(), static_cast<std::size_t>(length));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    return ParseCount(text);
}

// Opens (creating with mode 0600) a regular file of ours; never follows a symbolic link and
// never waits on a FIFO planted at the path. -1 with reason set otherwise.
int OpenOwnFile(const std::string& path, std::string& reason) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat info {};
    if (fd < 0) {
        // O_NOFOLLOW says ELOOP for any link at the path, however short: name it as what it is.
        const bool link =
            errno == ELOOP && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        // lstat runs only after ELOOP, so for other failures errno still holds the error of open.
        reason =
            link ? "is a symbolic link, which a lock is never taken through" : ErrorText(errno);
        return -1;
    }
    // The type is checked on the open descriptor, so it is the file used that is judged, whatever
    // the path names by now.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "is " + DescribeFileType(info.st_mode) + ", not a lock file";
        close(fd);
        return -1;
    }
    return fd;
}

// Borrows fd and has no destructor to unlock it: the descriptor must outlive this object, and a
// lock still held when the object goes stays until Unlock's flock call or the close of the
// descriptor. The count needs a separate file, since a device node cannot store it.
class CDeviceNodeLock final : public IDriveLock {
public:
    CDeviceNodeLock(int fd, std::string counterPath)
        : m_fd(fd), m_strCounterPath(std::move(counterPath)) {}

    ELockAttempt TryLock(ELockMode mode) override { return Flock(m_fd, FlockOperation(mode)); }
    void Unlock() override { flock(m_fd, LOCK_UN); }
    std::optional<S_LOCK_HOLDER> FindHolder() const override { return HolderOf(m_fd); }

    std::uint64_t ReadChangeCount() const override {
        if (m_strCounterPath.empty()) {
            return 0;
        }
        return ParseCount(ReadBounded(m_strCounterPath, kCounterLimit));
    }

    void BumpChangeCount() override {
        if (m_strCounterPath.empty()) {
            return;
        }
        // Creates just the last folder of the path. The result of mkdir is ignored because the
        // folder usually exists; any real failure shows when the file is opened.
        const std::size_t slash = m_strCounterPath.rfind('/');
        if (slash != std::string::npos && slash > 0) {
            mkdir(m_strCounterPath.substr(0, slash).c_str(), 0700);
        }
        std::string reason;
        const int fd = OpenOwnFile(m_strCounterPath, reason);
        if (fd < 0) {
            return;  // the counter is a hint; without it nothing is lost but a re-read
        }
        // Reading and writing are two steps: two holders of a shared lock could both read 5 and
        // both write 6, losing a change. The caller therefore needs the exclusive lock.
        WriteCount(fd, ReadCount(fd) + 1);
        close(fd);
    }

private:
    int m_fd;
    std::string m_strCounterPath;
};

// Owns its descriptor, and closing it also releases the lock. Copying is disabled because two
// copies would close the same descriptor twice. Lock and count share one file, so the count can be
// read through the descriptor already open.
class CLockFile final : public IDriveLock {
public:
    explicit CLockFile(int fd) : m_fd(fd) {}
    ~CLockFile() override { close(m_fd); }
    CLockFile(const CLockFile&) = delete;
    CLockFile& operator=(const CLockFile&) = delete;

    ELockAttempt TryLock(ELockMode mode) override { return Flock(m_fd, FlockOperation(mode)); }
    void Unlock() override { flock(m_fd, LOCK_UN); }
    std::optional<S_LOCK_HOLDER> FindHolder() const override { return HolderOf(m_fd); }
    std::uint64_t ReadChangeCount() const override { return ReadCount(m_fd); }
    void BumpChangeCount() override { WriteCount(m_fd, ReadCount(m_fd) + 1); }

private:
    int m_fd;
};

}  // namespace

std::unique_ptr<IDriveLock> CreateDeviceNodeLock(int fd, std::string counterPath) {
    return std::make_unique<CDeviceNodeLock>(fd, std::move(counterPath));
}

std::unique_ptr<IDriveLock> CreateLockFile(const std::string& lockPath, std::string& error) {
    std::string reason;
    const int fd = OpenOwnFile(lockPath, reason);
    if (fd < 0) {
        error = lockPath + ": " + reason;
        return nullptr;
    }
    return std::make_unique<CLockFile>(fd);
}

// With /run/user/1000 as the runtime folder, device 11:0 gives
// /run/user/1000/halvern-drive/drive-11-0.changes. Programs see each other's bumps only if they
// pass the same device number and share that folder.
std::string DriveChangeCounterPath(dev_t device) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute runtime folder counts, as XDG_RUNTIME_DIR is defined.
    if (runtime == nullptr || runtime[0] != '/') {
        return {};
    }
    return std::string(runtime) + "/halvern-drive/drive-" + std::to_string(major(device)) + "-" +
           std::to_string(minor(device)) + ".changes";
}

std::optional<int> FindFlockHolder(std::string_view procLocks, dev_t device, ino_t inode) {
    std::array<char, 64> wanted{};
    // The key must match the kernel's text exactly: major and minor in hex with at least two
    // digits, the inode in decimal. Device 11:0 becomes "0b:00", unlike the decimal form in
    // mountinfo.
    const int length = std::snprintf(wanted.data(), wanted.size(), "%02x:%02x:%llu", major(device),
                                     minor(device), static_cast<unsigned long long>(inode));
    const std::string_view key(wanted.data(), static_cast<std::size_t>(length));
    while (!procLocks.empty()) {
        const std::size_t end = procLocks.find('\n');
        std::string_view line = procLocks.substr(0, end);
        procLocks = end == std::string_view::npos ? std::string_view() : procLocks.substr(end + 1);
        // "1: FLOCK  ADVISORY  WRITE 2163 00:05:1057 0 EOF"
        std::vector<std::string_view> fields;
        // Splits at runs of spaces, because the columns are padded. In the sample line fields[1]
        // is "FLOCK", fields[4] the pid 2163 and fields[5] the key "00:05:1057".
        while (!line.empty()) {
            const std::size_t start = line.find_first_not_of(' ');
            if (start == std::string_view::npos) {
                break;
            }
            line.remove_prefix(start);
            const std::size_t stop = line.find(' ');
            fields.push_back(line.substr(0, stop));
            line = stop == std::string_view::npos ? std::string_view() : line.substr(stop);
        }
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != key) {
            continue;  // another kind of lock, another file, or a waiter ("->" shifts the line)
        }
        int pid = 0;
        const auto [ptr, error] =
            std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), pid);
        static_cast<void>(ptr);
        // A pid of 0 or below names no process that could be described, so the search goes on.
        // Among several shared holders the first one listed is returned.
        if (error == std::errc() && pid > 0) {
            return pid;
        }
    }
    return std::nullopt;
}

bool IsBlockDeviceMounted(std::string_view mountInfo, dev_t device) {
    const std::string key = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    while (!mountInfo.empty()) {
        const std::size_t end = mountInfo.find('\n');
        const std::string_view line = mountInfo.substr(0, end);
        mountInfo = end == std::string_view::npos ? std::string_view() : mountInfo.substr(end + 1);
        // "36 35 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro": the third field.
        const std::size_t first = line.find(' ');
        // A missing first space is passed on as npos, so a line with too few fields is skipped
        // below.
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const std::size_t third = line.find(' ', second + 1);
        // In the sample the spaces are at 2, 5 and 10, so four characters from 6 give "11:0". If
        // there is no third space, the huge count is clamped to the end of the line. Comparing the
        // whole field keeps 11:0 from matching 11:01.
        if (line.substr(second + 1, third - second - 1) == key) {
            return true;
        }
    }
    return false;
}

// The process may end before /proc is read; pid and thisProcess are still set then, and program
// stays empty.
S_LOCK_HOLDER DescribeLockHolder(int pid, const std::string& procRoot) {
    S_LOCK_HOLDER holder;
    holder.pid = pid;
    holder.thisProcess = pid == getpid();
    const std::string base = procRoot + "/" + std::to_string(pid);
    // argv[0] names the program in full; comm is cut at 15 bytes.
    std::string command = ReadBounded(base + "/cmdline", 4096);
    // Arguments in cmdline are separated by NUL bytes, so "/usr/bin/tool\0-x" is cut to
    // "/usr/bin/tool" and then to "tool".
    command = command.substr(0, command.find('\0'));
    if (const std::size_t slash = command.rfind('/'); slash != std::string::npos) {
        command.erase(0, slash + 1);
    }
    // Some processes, such as kernel threads, have an empty cmdline; comm still names them, with a
    // newline to strip.
    if (command.empty()) {
        command = ReadBounded(base + "/comm", 64);
        while (!command.empty() && command.back() == '\n') {
            command.pop_back();
        }
    }
    holder.program = command;
    return holder;
}

}  // namespace platform

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The advisory lock that every process of ours on this machine shares for one drive, so that
// one program at a time changes it, and the change counter the lock carries, so that a program
// can tell that another one changed the drive since it last read it.
//
// The lock is flock(2): per open file description, so two opens in one process exclude each
// other as two processes do, and the kernel lets it go when its holder dies. A real drive is
// locked on its own device node (the generic node, or the block node where there is none), so
// only users who may use the drive can hold it; an emulated drive on a file beside its saved
// settings.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class ELockAttempt : std::uint8_t {
    Taken,   // this lock now holds the drive
    Busy,    // another holder has it
    Failed,  // the system refused the lock itself (the drive goes unguarded)
};

// Who holds a lock, as far as the system tells.
struct S_LOCK_HOLDER {
    int pid = 0;          // 0 when unknown
    std::string program;  // its program name as the system reports it; empty when unknown
    bool thisProcess = false;
};

// A reading shares the drive with other readings; a change or a CD check holds it alone. udev
// takes a shared lock on a block node while it probes it, so a reading goes on beside it and a
// change waits until it is done.
enum class ELockMode : std::uint8_t { Shared, Exclusive };

class IDriveLock {
public:
    virtual ~IDriveLock() = default;
    // Never waits; taking the other mode converts a lock this object holds.
    virtual ELockAttempt TryLock(ELockMode mode = ELockMode::Exclusive) = 0;
    virtual void Unlock() = 0;
    // The holder of the lock while another one has it; nullopt when the system cannot tell.
    virtual std::optional<S_LOCK_HOLDER> FindHolder() const = 0;
    // The drive's change counter. Reading it without the lock is fine: a stale value only
    // makes the reader look at the drive once more. Bump only while holding the lock.
    virtual std::uint64_t ReadChangeCount() const = 0;
    virtual void BumpChangeCount() = 0;
};

// A lock on an open device node (fd stays the caller's) whose change counter is kept in the
// file counterPath ("" for none: the counter then reads 0 and bumps do nothing).
std::unique_ptr<IDriveLock> CreateDeviceNodeLock(int fd, std::string counterPath);
// A lock on the file lockPath (created with mode 0600 where missing, never through a symbolic
// link) that holds the change counter itself; nullptr with error set when it cannot be opened.
std::unique_ptr<IDriveLock> CreateLockFile(const std::string& lockPath, std::string& error);

// Where a real drive's change counter lives: a file named by the drive's device number in the
// user's runtime folder ($XDG_RUNTIME_DIR/halvern-drive/), created on demand; "" without one.
std::string DriveChangeCounterPath(dev_t device);

// The pid holding a flock on the file (device, inode), from the text of /proc/locks; nullopt
// when no line names it. Waiting requests ("->" lines) are not holders.
std::optional<int> FindFlockHolder(std::string_view procLocks, dev_t device, ino_t inode);
// The holder as the system describes the process pid (its program name from /proc).
S_LOCK_HOLDER DescribeLockHolder(int pid, const std::string& procRoot = "/proc");

// Whether the text of a mountinfo file (/proc/self/mountinfo) lists a mount of the block
// device: a mounted disc holds its node as a writer's exclusive open does, but is no writer.
bool IsBlockDeviceMounted(std::string_view mountInfo, dev_t device);
// Reads a small system file that may be anything (a FIFO, a device): never waits, at most limit
// bytes.
std::string ReadBoundedFile(const std::string& path, std::size_t limit);

}  // namespace platform

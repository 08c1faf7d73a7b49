// SPDX-License-Identifier: GPL-3.0-or-later
// The lock our processes share for a drive: flock on a file or a node, its holder as /proc/locks
// names it, its change counter, and the mount table that tells a mounted disc from a writer.
#include "platform/scsi/DriveLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempFolder.h"

namespace {

using testing_support::CTempFolder;

// Exercises the drive lock within one process and one thread: flock belongs to an open file
// description, not to a process, so two handles opened on one path compete as two programs would.
// The first tests play such pairs against each other and read the change counter through both,
// which shows what is shared and what a single handle keeps. The later ones feed made-up text to
// the parsers of the lock and mount tables and point the holder lookup at a made-up proc folder,
// so their results need no drive, disc or second process. Files go into a temporary folder that
// each test makes for itself.
TEST(DriveLockTest, TwoOpensOfOneLockFileTakeTurns) {
    CTempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = (folder.Path() / "drive.drive-lock").string();
    std::string error;
    auto first = platform::CreateLockFile(path, error);
    auto second = platform::CreateLockFile(path, error);
    ASSERT_TRUE(first && second) << error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: the owner may read
    // and write, nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(first->TryLock(), platform::ELockAttempt::Taken);
    // A repeated flock on the same open file is no conflict, so a holder may ask again without
    // first letting go.
    EXPECT_EQ(first->TryLock(), platform::ELockAttempt::Taken);  // its own lock again
    // The attempt has to return at once. One that waited would hang here, as the only thread that
    // could unlock is this one.
    EXPECT_EQ(second->TryLock(), platform::ELockAttempt::Busy);
    // The handle that was refused does the asking: the holder is looked up for the file and does
    // not depend on which object took the lock.
    const std::optional<platform::S_LOCK_HOLDER> holder = second->FindHolder();
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->pid, ::getpid());
    EXPECT_TRUE(holder->thisProcess);
    EXPECT_FALSE(holder->program.empty());

    first->Unlock();
    EXPECT_EQ(second->TryLock(), platform::ELockAttempt::Taken);
    EXPECT_EQ(first->TryLock(), platform::ELockAttempt::Busy);
    // flock ends when the last descriptor of its open file is closed, so destroying the object
    // frees the lock without a call to Unlock.
    second.reset();  // closing lets go
    EXPECT_EQ(first->TryLock(), platform::ELockAttempt::Taken);
}

// Readings share the lock with each other (and with udev's look at a block node); a change
// holds it alone.
TEST(DriveLockTest, ReadingsShareAndAChangeHoldsAlone) {
    CTempFolder folder;
    const std::string path = (folder.Path() / "drive.drive-lock").string();
    std::string error;
    auto first = platform::CreateLockFile(path, error);
    auto second = platform::CreateLockFile(path, error);
    ASSERT_TRUE(first && second) << error;
    EXPECT_EQ(first->TryLock(platform::ELockMode::Shared), platform::ELockAttempt::Taken);
    EXPECT_EQ(second->TryLock(platform::ELockMode::Shared), platform::ELockAttempt::Taken);
    // first still reads, so second cannot move up to a lone hold. flock converts by dropping the
    // old lock first, so a refused upgrade can cost the caller its shared lock; the checks below
    // hold either way.
    EXPECT_EQ(second->TryLock(platform::ELockMode::Exclusive), platform::ELockAttempt::Busy);
    first->Unlock();
    EXPECT_EQ(second->TryLock(platform::ELockMode::Exclusive), platform::ELockAttempt::Taken);
    EXPECT_EQ(first->TryLock(platform::ELockMode::Shared), platform::ELockAttempt::Busy);
}

TEST(DriveLockTest, TheChangeCounterIsSharedAndSurvivesTheLock) {
    CTempFolder folder;
    const std::string path = (folder.Path() / "drive.drive-lock").string();
    std::string error;
    auto first = platform::CreateLockFile(path, error);
    auto second = platform::CreateLockFile(path, error);
    ASSERT_TRUE(first && second) << error;
    EXPECT_EQ(first->ReadChangeCount(), 0u);
    ASSERT_EQ(first->TryLock(), platform::ELockAttempt::Taken);
    first->BumpChangeCount();
    first->BumpChangeCount();
    first->Unlock();
    // second reads the count without holding the lock, and sees both bumps although first made
    // them.
    EXPECT_EQ(second->ReadChangeCount(), 2u);
    first.reset();
    auto again = platform::CreateLockFile(path, error);
    ASSERT_TRUE(again);
    // Opening an existing lock file must not reset its counter: a return to 0 would hide the two
    // changes from whoever compares counts.
    EXPECT_EQ(again->ReadChangeCount(), 2u);
}

// A lock path is never followed through a link nor waited on: a planted symlink or FIFO is
// refused at once.
TEST(DriveLockTest, ALockFileThatIsNotOursIsRefused) {
    CTempFolder folder;
    const std::filesystem::path target = folder.Path() / "elsewhere";
    const std::filesystem::path link = folder.Path() / "link.drive-lock";
    // The link dangles, as its target is never made. An open that followed it with O_CREAT would
    // create the target, which the exists check below would notice.
    std::filesystem::create_symlink(target, link);
    std::string error;
    EXPECT_EQ(platform::CreateLockFile(link.string(), error), nullptr);
    EXPECT_NE(error.find(link.string()), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(target));

    const std::filesystem::path fifo = folder.Path() / "fifo.drive-lock";
    if (::mkfifo(fifo.c_str(), 0600) != 0) {
        GTEST_SKIP() << "cannot make a FIFO here";
    }
    // The refused link left its message in error; without the clear, the last check would pass on
    // that old text.
    error.clear();
    EXPECT_EQ(platform::CreateLockFile(fifo.string(), error), nullptr);
    EXPECT_FALSE(error.empty());
}

// A real drive is locked on its command handle; its counter lives in the runtime folder.
TEST(DriveLockTest, ADeviceNodeLockCountsInItsCounterFile) {
    CTempFolder folder;
    const std::string node = (folder.Path() / "node").string();
    // An ordinary file is enough, since flock works on it as on a node. It is opened twice because
    // a dup would share one open file, and so one lock.
    const int fd = ::open(node.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int other = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(other, 0);
    const std::string counter = (folder.Path() / "runtime" / "drive-11-0.changes").string();
    auto lock = platform::CreateDeviceNodeLock(fd, counter);
    auto rival = platform::CreateDeviceNodeLock(other, counter);
    EXPECT_EQ(lock->TryLock(), platform::ELockAttempt::Taken);
    EXPECT_EQ(rival->TryLock(), platform::ELockAttempt::Busy);
    // Nothing has made the runtime folder yet: a missing counter file reads as 0 and is no error.
    EXPECT_EQ(rival->ReadChangeCount(), 0u);
    lock->BumpChangeCount();  // makes the runtime folder
    EXPECT_EQ(rival->ReadChangeCount(), 1u);
    lock->Unlock();
    EXPECT_EQ(rival->TryLock(), platform::ELockAttempt::Taken);

    auto uncounted = platform::CreateDeviceNodeLock(fd, "");
    uncounted->BumpChangeCount();
    // The counter file above stands at 1, but this lock was made without its path, so its bump is
    // dropped and it reads 0.
    EXPECT_EQ(uncounted->ReadChangeCount(), 0u);
    ::close(fd);
    ::close(other);
}

// NOLINTBEGIN(concurrency-mt-unsafe): the test's one thread reads the environment
TEST(DriveLockTest, TheCounterPathNeedsAnAbsoluteRuntimeFolder) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied before the first setenv, which may change or free the text getenv points to.
    const std::string before = saved != nullptr ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    // Major and minor number go into the file name, so each drive gets a counter of its own: 11
    // and 1 give drive-11-1.
    EXPECT_EQ(platform::DriveChangeCounterPath(makedev(11, 1)),
              "/run/user/1000/halvern-drive/drive-11-1.changes");
    ::setenv("XDG_RUNTIME_DIR", "run/user/1000", 1);  // relative: ignored
    EXPECT_EQ(platform::DriveChangeCounterPath(makedev(11, 1)), "");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::DriveChangeCounterPath(makedev(11, 1)), "");
    if (saved != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
    }
}
// NOLINTEND(concurrency-mt-unsafe)

TEST(DriveLockTest, TheHolderIsTheFlockLineOfThatFile) {
    // The table writes major and minor in hexadecimal but the inode in decimal, so device 0:0x1a
    // with inode 77 appears as 00:1a:77.
    const dev_t device = makedev(0, 0x1a);
    const std::string locks =
        "1: POSIX  ADVISORY  WRITE 101 00:1a:77 0 EOF\n"     // another kind of lock
        "2: FLOCK  ADVISORY  WRITE 202 00:1b:77 0 EOF\n"     // another file system
        "3: FLOCK  ADVISORY  WRITE 303 00:1a:770 0 EOF\n"    // another inode
        "4: -> FLOCK  ADVISORY  WRITE 404 00:1a:77 0 EOF\n"  // a waiter
        "5: FLOCK  ADVISORY  WRITE 505 00:1a:77 0 EOF\n";
    // Each of the first four lines misses in one respect only, so 505 comes out just when kind,
    // device, whole inode and the waiter's arrow are all checked.
    EXPECT_EQ(platform::FindFlockHolder(locks, device, 77), 505);
    EXPECT_EQ(platform::FindFlockHolder("5: FLOCK  ADVISORY  WRITE 505 00:1a:77 0 EOF", device, 77),
              505);  // no line break at the end
    EXPECT_EQ(platform::FindFlockHolder(locks, device, 78), std::nullopt);
    EXPECT_EQ(platform::FindFlockHolder("", device, 77), std::nullopt);
    // Device numbers are hexadecimal, two digits at least.
    EXPECT_EQ(platform::FindFlockHolder("1: FLOCK  ADVISORY  WRITE 9 fd:100:5 0 EOF\n",
                                        makedev(0xfd, 0x100), 5),
              9);
    // Kind, device and inode all match here, but -1 is no process id, so no holder is reported.
    EXPECT_EQ(
        platform::FindFlockHolder("1: FLOCK  ADVISORY  WRITE -1 00:1a:77 0 EOF\n", device, 77),
        std::nullopt);
}

TEST(DriveLockTest, TheHolderIsNamedByItsProgram) {
    CTempFolder folder;
    const std::filesystem::path proc = folder.Path() / "proc";
    std::filesystem::create_directories(proc / "4242");
    {
        // The length is given because the text holds NUL bytes, and a plain literal would end at
        // the first: 22 for the path, 6 for the argument and 2 NULs make 30.
        const std::string cmdline = std::string("/usr/bin/halvern-drive\0status\0", 30);
        FILE* file = std::fopen((proc / "4242" / "cmdline").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(cmdline.data(), 1, cmdline.size(), file);
        std::fclose(file);
    }
    platform::S_LOCK_HOLDER holder = platform::DescribeLockHolder(4242, proc.string());
    EXPECT_EQ(holder.pid, 4242);
    // Only the first argument counts, without its folders; "status" is not part of the name.
    EXPECT_EQ(holder.program, "halvern-drive");
    EXPECT_FALSE(holder.thisProcess);
    // Without a command line (a kernel thread, another user's hidden process): its comm name.
    std::filesystem::create_directories(proc / "7");
    {
        FILE* file = std::fopen((proc / "7" / "comm").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("burner\n", file);
        std::fclose(file);
    }
    // The comm file ends in a line break, which must not end up in the name.
    EXPECT_EQ(platform::DescribeLockHolder(7, proc.string()).program, "burner");
    // No folder exists for 8, as when a holder exits before it is looked up: the name stays empty
    // and the call still returns.
    EXPECT_EQ(platform::DescribeLockHolder(8, proc.string()).program, "");
}

TEST(DriveLockTest, AMountedDiscIsFoundInTheMountTable) {
    // The third field of a line is the device as major:minor, in decimal. The match goes by that
    // number and not by the /dev name further on.
    const std::string mounts =
        "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "36 22 11:0 / /media/cdrom ro,nosuid - iso9660 /dev/sr0 ro\n";
    EXPECT_TRUE(platform::IsBlockDeviceMounted(mounts, makedev(11, 0)));
    EXPECT_FALSE(platform::IsBlockDeviceMounted(mounts, makedev(11, 1)));
    EXPECT_FALSE(platform::IsBlockDeviceMounted(mounts, makedev(1, 1)));  // not "11:0" by prefix
    EXPECT_FALSE(platform::IsBlockDeviceMounted("", makedev(11, 0)));
    // A line cut off before its third field counts as no match.
    EXPECT_FALSE(platform::IsBlockDeviceMounted("36 22", makedev(11, 0)));
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scsi/LinuxScsiBackend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <linux/capability.h>

#include <cerrno>
#include <vector>

#include "platform/clock/Clock.h"
#include "tests/platform/scsi/FakeSysfs.h"

namespace {

using platform::AccessProblem;
using platform::Cdb;
using platform::INVALID_HANDLE_VALUE;
using platform::ScsiOutcome;
using testing_support::CFakeSysfs;

constexpr Cdb kInquiry{0x12, 0, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0};

std::string DevNullNumber() {
    struct stat info {};
    if (stat("/dev/null", &info) != 0) {
        return "";
    }
    return std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
}

class LinuxScsiBackendTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ClearAccessProblem(); }
    void TearDown() override { platform::ClearAccessProblem(); }

    std::shared_ptr<platform::IScsiBackend> MakeBackend() {
        return platform::CreateLinuxScsiBackend(m_tree.SysRoot(), m_tree.DevRoot());
    }
    void ExpectProblem(int osError, const std::string& node, const std::string& operation,
                       bool genericNodeMissing) {
        const std::optional<AccessProblem> problem = platform::GetAccessProblem();
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->osError, osError);
        EXPECT_EQ(problem->node, node);
        EXPECT_EQ(problem->operation, operation);
        EXPECT_EQ(problem->genericNodeMissing, genericNodeMissing);
    }
    // A drive whose sg node is /dev/null: a real character device that opens read-write
    // but knows no SG_IO, so every command reaches the kernel and is refused there.
    void AddDevNullDrive(unsigned n, unsigned sg) {
        m_tree.AddOptical(n, sg, "VENDOR", "MODEL");
        m_tree.AddNodeLink("sg" + std::to_string(sg), "/dev/null");
    }

    CFakeSysfs m_tree;
};

TEST_F(LinuxScsiBackendTest, NoDevicesMeansNothingOpens) {
    auto backend = MakeBackend();
    EXPECT_TRUE(backend->ListDevices().empty());
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        EXPECT_EQ(backend->Open(letter), INVALID_HANDLE_VALUE) << letter;
        EXPECT_EQ(backend->OpenNotify(letter), INVALID_HANDLE_VALUE) << letter;
    }
    // An absent letter is no refusal by the system.
    EXPECT_FALSE(platform::GetAccessProblem().has_value());
}

TEST_F(LinuxScsiBackendTest, LettersOutsideTheListDoNotOpen) {
    AddDevNullDrive(0, 0);
    auto backend = MakeBackend();
    for (const char letter : {'D', 'Z', 'B', 'A', 'c', '\0', '['}) {
        EXPECT_EQ(backend->Open(letter), INVALID_HANDLE_VALUE) << int(letter);
    }
    EXPECT_FALSE(platform::GetAccessProblem().has_value());
}

TEST_F(LinuxScsiBackendTest, ListDevicesGivesTheEntries) {
    m_tree.AddOptical(1, 5, "V1", "M1");
    m_tree.AddOptical(0);
    const auto entries = MakeBackend()->ListDevices();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].letter, 'C');
    EXPECT_EQ(entries[0].node, m_tree.DevNode("sr0"));
    EXPECT_EQ(entries[0].blockNode, m_tree.DevNode("sr0"));
    EXPECT_EQ(entries[1].letter, 'D');
    EXPECT_EQ(entries[1].node, m_tree.DevNode("sg5"));
    EXPECT_EQ(entries[1].blockNode, m_tree.DevNode("sr1"));
    EXPECT_EQ(entries[1].description, "V1 M1");
}

TEST_F(LinuxScsiBackendTest, OpenFailsCleanlyOnNodesThatAreNoDevice) {
    m_tree.AddOptical(0, 0);  // C: sg node missing
    m_tree.AddOptical(1, 1);  // D: sg node is a regular file
    m_tree.AddRegularNode("sg1");
    m_tree.AddOptical(2);  // E: no sg sibling, block node a regular file
    m_tree.AddRegularNode("sr2");
    auto backend = MakeBackend();

    EXPECT_EQ(backend->Open('C'), INVALID_HANDLE_VALUE);
    ExpectProblem(ENOENT, m_tree.DevNode("sg0"), "open", false);

    EXPECT_EQ(backend->Open('D'), INVALID_HANDLE_VALUE);
    ExpectProblem(ENODEV, m_tree.DevNode("sg1"), "open", false);

    EXPECT_EQ(backend->Open('E'), INVALID_HANDLE_VALUE);
    ExpectProblem(ENOTBLK, m_tree.DevNode("sr2"), "open", true);
}

TEST_F(LinuxScsiBackendTest, OpenNotifyWantsTheBlockDevice) {
    m_tree.AddOptical(0, 0);  // C: block node missing
    m_tree.AddOptical(1);     // D: block node a character device, no sg sibling
    m_tree.AddNodeLink("sr1", "/dev/null");
    auto backend = MakeBackend();

    EXPECT_EQ(backend->OpenNotify('C'), INVALID_HANDLE_VALUE);
    ExpectProblem(ENOENT, m_tree.DevNode("sr0"), "open", false);

    EXPECT_EQ(backend->OpenNotify('D'), INVALID_HANDLE_VALUE);
    ExpectProblem(ENOTBLK, m_tree.DevNode("sr1"), "open", true);
}

TEST_F(LinuxScsiBackendTest, OpenChecksTheDeviceNumberSysfsGives) {
    const std::string devNull = DevNullNumber();
    ASSERT_FALSE(devNull.empty());
    AddDevNullDrive(0, 0);
    m_tree.SetGenericDevNumber(0, 0, devNull);
    AddDevNullDrive(1, 1);
    m_tree.SetGenericDevNumber(1, 1, "21:1");  // the node is some other device
    auto backend = MakeBackend();

    const int handle = backend->Open('C');
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(platform::GetAccessProblem().has_value());
    backend->Close(handle);

    EXPECT_EQ(backend->Open('D'), INVALID_HANDLE_VALUE);
    ExpectProblem(ENODEV, m_tree.DevNode("sg1"), "open", false);
}

TEST_F(LinuxScsiBackendTest, InvalidOrForeignHandleIsRefusedWithoutTouchingData) {
    auto backend = MakeBackend();
    std::vector<std::uint8_t> data(64, 0x5A);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);

    for (const int handle : {INVALID_HANDLE_VALUE, pipeEnds[0], 1000}) {
        const ScsiOutcome outcome =
            backend->Execute(handle, kInquiry, platform::SCSI_IOCTL_DATA_IN, data);
        EXPECT_EQ(outcome.kind, ScsiOutcome::Kind::Refused) << handle;
        EXPECT_EQ(outcome.osError, EBADF) << handle;
        EXPECT_EQ(data, std::vector<std::uint8_t>(64, 0x5A)) << handle;
    }
    // Closing a handle the backend did not open leaves it alone.
    backend->Close(pipeEnds[0]);
    EXPECT_NE(fcntl(pipeEnds[0], F_GETFD), -1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_FALSE(platform::GetAccessProblem().has_value());
}

TEST_F(LinuxScsiBackendTest, RefusedCommandLeavesDataAndSignalMaskAlone) {
    AddDevNullDrive(0, 0);
    auto backend = MakeBackend();
    const int handle = backend->Open('C');
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);

    sigset_t onlyUsr2;
    sigemptyset(&onlyUsr2);
    sigaddset(&onlyUsr2, SIGUSR2);
    sigset_t original;
    pthread_sigmask(SIG_SETMASK, &onlyUsr2, &original);

    // Small reads use the bounce buffer, large ones a buffer of their own.
    for (const std::size_t size : {std::size_t{36}, std::size_t{64} * 1024, std::size_t{200000}}) {
        platform::ClearAccessProblem();
        std::vector<std::uint8_t> data(size, 0xA5);
        const ScsiOutcome outcome =
            backend->Execute(handle, kInquiry, platform::SCSI_IOCTL_DATA_IN, data);
        EXPECT_EQ(outcome.kind, ScsiOutcome::Kind::Refused) << size;
        EXPECT_EQ(outcome.osError, ENOTTY) << size;
        EXPECT_STREQ(outcome.reason, "SG_IO: ENOTTY");
        EXPECT_EQ(data, std::vector<std::uint8_t>(size, 0xA5)) << size;
        ExpectProblem(ENOTTY, m_tree.DevNode("sg0"), "command", false);
    }
    std::vector<std::uint8_t> block(256, 0x00);
    EXPECT_EQ(backend->Execute(handle, kInquiry, platform::SCSI_IOCTL_DATA_OUT, block).kind,
              ScsiOutcome::Kind::Refused);
    EXPECT_EQ(backend->Execute(handle, kInquiry, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {}).kind,
              ScsiOutcome::Kind::Refused);

    sigset_t after;
    pthread_sigmask(SIG_SETMASK, &original, &after);
    EXPECT_EQ(sigismember(&after, SIGUSR2), 1);
    EXPECT_EQ(sigismember(&after, SIGUSR1), 0);
    EXPECT_EQ(sigismember(&after, SIGINT), 0);
    EXPECT_EQ(sigismember(&after, SIGTERM), 0);

    // An unknown direction never reaches the kernel.
    platform::ClearAccessProblem();
    std::vector<std::uint8_t> data(8, 0x77);
    const ScsiOutcome badDirection = backend->Execute(handle, kInquiry, 7, data);
    EXPECT_EQ(badDirection.kind, ScsiOutcome::Kind::Refused);
    EXPECT_EQ(badDirection.osError, EINVAL);
    EXPECT_EQ(data, std::vector<std::uint8_t>(8, 0x77));

    backend->Close(handle);
    EXPECT_EQ(backend->Execute(handle, kInquiry, platform::SCSI_IOCTL_DATA_IN, data).osError,
              EBADF);
    backend->Close(handle);  // a second close is harmless
}

// Needs a block device this process may open read-write (a loop device when run as root).
// Without the sg module the block node carries the commands: vendor commands are blocked for
// a process without CAP_SYS_RAWIO, and only for it.
TEST_F(LinuxScsiBackendTest, BlockNodeFallbackOpensAndRecordsBlockedVendorCommands) {
    const char* kLoop = "/dev/loop0";
    const int probe = open(kLoop, O_RDWR | O_EXCL | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (probe < 0 || fstat(probe, &info) != 0 || !S_ISBLK(info.st_mode)) {
        if (probe >= 0) {
            close(probe);
        }
        GTEST_SKIP() << "no block device to stand in for srN";
    }
    close(probe);
    m_tree.AddOptical(0);  // no sg sibling
    m_tree.SetBlockDevNumber(
        0, std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev)));
    m_tree.AddNodeLink("sr0", kLoop);
    auto backend = MakeBackend();

    // With CAP_SYS_RAWIO (root) the block node takes every command: nothing to report.
    if (testing_support::ThreadHasCapability(CAP_SYS_RAWIO)) {
        const int handle = backend->Open('C');
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(platform::GetAccessProblem().has_value());
        backend->Close(handle);
    }

    testing_support::RunWithoutCapabilities([&] {
        const int handle = backend->Open('C');
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);  // root owns the loop device: its mode opens it
        ExpectProblem(0, m_tree.DevNode("sr0"), "open", true);
        EXPECT_TRUE(platform::GetAccessProblem()->vendorCommandsBlocked);

        const int notify = backend->OpenNotify('C');
        EXPECT_NE(notify, INVALID_HANDLE_VALUE);
        // A second write-exclusive open is refused while the first one holds the device.
        EXPECT_EQ(backend->OpenNotify('C'), INVALID_HANDLE_VALUE);
        ExpectProblem(EBUSY, m_tree.DevNode("sr0"), "open", true);

        std::vector<std::uint8_t> data(36, 0xA5);
        const ScsiOutcome outcome =
            backend->Execute(handle, kInquiry, platform::SCSI_IOCTL_DATA_IN, data);
        EXPECT_EQ(outcome.kind, ScsiOutcome::Kind::Refused);
        EXPECT_EQ(data, std::vector<std::uint8_t>(36, 0xA5));
        ExpectProblem(outcome.osError, m_tree.DevNode("sr0"), "command", true);
        EXPECT_TRUE(platform::GetAccessProblem()->vendorCommandsBlocked);

        backend->Close(notify);
        backend->Close(handle);
    });
}

// An open the node's mode refuses: the problem names the node, the system's reason and who may
// open the node, with and without an sg node.
TEST_F(LinuxScsiBackendTest, PermissionDeniedNamesTheNodeAndItsGroup) {
    const uid_t kOtherUser = 65534;
    const gid_t kOtherGroup = 65534;
    m_tree.AddOptical(0);     // C: no sg node, block node mode 0600 of another user
    m_tree.AddOptical(1, 1);  // D: sg node mode 0660 of another user and group
    if (!m_tree.AddOwnedNode("sr0", kOtherUser, kOtherGroup, 0600) ||
        !m_tree.AddOwnedNode("sg1", kOtherUser, kOtherGroup, 0660)) {
        GTEST_SKIP() << "cannot give nodes to another user";
    }
    auto backend = MakeBackend();
    testing_support::RunWithoutCapabilities([&] {
        EXPECT_EQ(backend->Open('C'), INVALID_HANDLE_VALUE);
        ExpectProblem(EACCES, m_tree.DevNode("sr0"), "open", true);
        std::optional<AccessProblem> problem = platform::GetAccessProblem();
        ASSERT_TRUE(problem.has_value());
        EXPECT_FALSE(problem->nodeGroup.empty());
        EXPECT_FALSE(problem->groupMayReadWrite);
        EXPECT_FALSE(problem->inNodeGroup);

        EXPECT_EQ(backend->Open('D'), INVALID_HANDLE_VALUE);
        ExpectProblem(EACCES, m_tree.DevNode("sg1"), "open", false);
        problem = platform::GetAccessProblem();
        ASSERT_TRUE(problem.has_value());
        EXPECT_FALSE(problem->vendorCommandsBlocked);
        EXPECT_TRUE(problem->groupMayReadWrite);
        EXPECT_FALSE(problem->inNodeGroup);
    });
}

TEST_F(LinuxScsiBackendTest, NewDrivesAreSeenAfterRelisting) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    auto backend = MakeBackend();
    EXPECT_EQ(backend->Open('C'), INVALID_HANDLE_VALUE);

    AddDevNullDrive(0, 0);
    EXPECT_EQ(backend->ListDevices().size(), 1U);
    const int listed = backend->Open('C');
    EXPECT_NE(listed, INVALID_HANDLE_VALUE);
    backend->Close(listed);

    AddDevNullDrive(1, 1);
    clock.Advance(std::chrono::seconds(5));
    const int later = backend->Open('D');
    EXPECT_NE(later, INVALID_HANDLE_VALUE);
    backend->Close(later);
}

// An unplugged drive leaves sysfs while its node is still open: the refusal of its next command
// says the device is gone (and is no access problem); its letter is empty until the drive comes
// back, under another srN and sgM as after an unbind and bind of its USB function, and Reopen
// finds it there at once, without waiting for the listing to age.
TEST_F(LinuxScsiBackendTest, GoneDriveIsRecognisedAndFoundAgainUnderItsLetter) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    AddDevNullDrive(0, 0);
    AddDevNullDrive(1, 1);
    auto backend = MakeBackend();
    const int handle = backend->Open('D');
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    std::vector<std::uint8_t> data(36);
    EXPECT_FALSE(backend->Execute(handle, kInquiry, platform::SCSI_IOCTL_DATA_IN, data).deviceGone);

    m_tree.RemoveOptical(1);
    m_tree.RemoveNode("sg1");
    platform::ClearAccessProblem();
    const ScsiOutcome outcome =
        backend->Execute(handle, kInquiry, platform::SCSI_IOCTL_DATA_IN, data);
    EXPECT_EQ(outcome.kind, ScsiOutcome::Kind::Refused);
    EXPECT_TRUE(outcome.deviceGone);
    EXPECT_TRUE(outcome.IsDeviceGone());
    EXPECT_FALSE(platform::GetAccessProblem().has_value());
    backend->Close(handle);

    EXPECT_EQ(backend->Reopen('D'), INVALID_HANDLE_VALUE);
    ASSERT_EQ(backend->ListDevices().size(), 1U);

    AddDevNullDrive(3, 4);  // the same vendor and model as before
    const int back = backend->Reopen('D');
    EXPECT_NE(back, INVALID_HANDLE_VALUE);
    const std::vector<platform::DeviceEntry> entries = backend->ListDevices();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[1].letter, 'D');
    EXPECT_EQ(entries[1].node, m_tree.DevNode("sg4"));
    EXPECT_FALSE(backend->Execute(back, kInquiry, platform::SCSI_IOCTL_DATA_IN, data).deviceGone);
    backend->Close(back);
}

TEST(ScsiOutcomeTest, DeviceGoneFollowsTheKernelsErrors) {
    for (const int error : {ENODEV, ENXIO}) {
        EXPECT_TRUE(ScsiOutcome::Refuse(error, "").IsDeviceGone()) << error;
    }
    for (const int error : {EPERM, EACCES, EIO, EBADF}) {
        EXPECT_FALSE(ScsiOutcome::Refuse(error, "").IsDeviceGone()) << error;
    }
    ScsiOutcome completed = ScsiOutcome::Check(2, 0x3A, 0);
    completed.osError = ENODEV;  // only a refusal can say so
    EXPECT_FALSE(completed.IsDeviceGone());
}

TEST_F(LinuxScsiBackendTest, BackendClosesItsHandlesWhenDestroyed) {
    AddDevNullDrive(0, 0);
    int handle = INVALID_HANDLE_VALUE;
    {
        auto backend = MakeBackend();
        handle = backend->Open('C');
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        EXPECT_NE(fcntl(handle, F_GETFD), -1);
        EXPECT_TRUE(fcntl(handle, F_GETFD) & FD_CLOEXEC);
    }
    EXPECT_EQ(fcntl(handle, F_GETFD), -1);
}

}  // namespace

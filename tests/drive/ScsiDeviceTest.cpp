// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/ScsiDevice.h"

#include <gtest/gtest.h>

#include "tests/support/ScriptedBackend.h"

namespace {

using testing_support::CScopedScriptedBackend;

// Checks how sense bytes become a DriveStatus, how SendCdb retries and records failures in
// lastStatus, and how the drive and notification handles open and close. The sense mapping runs as
// a table without a device. The other command tests use a fixture with drive D opened on a
// scripted backend: they queue a failure or refusal, send a command, then look at the return
// value, lastStatus and the commands in sent. The backend has to outlive the open device, which
// fixes the member order.
constexpr platform::Cdb kTestUnitReady = MakeCdb({0x00});

struct SenseCase {
    std::uint8_t key, asc, ascq;
    DriveStatus expected;
};

class DecodeSenseTest : public ::testing::TestWithParam<SenseCase> {};

TEST_P(DecodeSenseTest, MapsSenseToStatus) {
    const SenseCase c = GetParam();
    platform::SenseData sense = platform::ScsiOutcome::Check(c.key, c.asc, c.ascq).sense;
    EXPECT_EQ(DecodeSense(sense), c.expected)
        << std::hex << int(c.key) << "/" << int(c.asc) << "/" << int(c.ascq);
}

// Neighbouring rows mark where a match ends: 2/3A with qualifier 0 or 2 means no medium, while
// qualifier 3 falls through to DRV_ERROR, as the other unlisted triples here do.
INSTANTIATE_TEST_SUITE_P(
    AllRows, DecodeSenseTest,
    ::testing::Values(
        SenseCase{0, 0, 0, DRV_NO_SENSE}, SenseCase{0, 0, 1, DRV_ERROR},
        SenseCase{2, 0x04, 0x01, DRV_BECOMING_READY}, SenseCase{2, 0x04, 0x02, DRV_INIT_REQUIRED},
        SenseCase{2, 0x04, 0x03, DRV_ERROR}, SenseCase{2, 0x04, 0x08, DRV_LONG_WRITE},
        SenseCase{2, 0x3A, 0x00, DRV_NO_MEDIUM}, SenseCase{2, 0x3A, 0x02, DRV_NO_MEDIUM},
        SenseCase{2, 0x3A, 0x03, DRV_ERROR}, SenseCase{4, 0x08, 0x01, DRV_COMM_TIMEOUT},
        SenseCase{4, 0x4C, 0x00, DRV_SELF_CONFIG_FAILED}, SenseCase{4, 0x4C, 0x01, DRV_ERROR},
        SenseCase{6, 0x28, 0x00, DRV_MEDIUM_CHANGED}, SenseCase{6, 0x29, 0x00, DRV_POWER_ON_RESET},
        SenseCase{6, 0x29, 0x01, DRV_ERROR},
        // Flag bits in the key byte make it no listed key.
        SenseCase{0x26, 0x29, 0x00, DRV_ERROR}, SenseCase{0x82, 0x04, 0x01, DRV_ERROR},
        SenseCase{1, 0, 0, DRV_ERROR}, SenseCase{3, 0, 0, DRV_ERROR},
        SenseCase{5, 0x24, 0, DRV_ERROR}, SenseCase{7, 0, 0, DRV_ERROR}));

class SendCdbTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenDrive(device, 'D')); }
    void TearDown() override {
        CloseDrive(device);
        device.lastStatus = DRV_NO_SENSE;
    }
    CScopedScriptedBackend m_backend;
    ScsiDevice device;  // after the backend it is opened on
};

TEST_F(SendCdbTest, GoodKeepsEarlierFailureCode) {
    // A successful send leaves lastStatus untouched, so the code describes the latest command only
    // after SendCdb has returned false.
    device.lastStatus = DRV_NO_MEDIUM;
    EXPECT_TRUE(SendCdb(device, kTestUnitReady, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {}));
    EXPECT_EQ(device.lastStatus, DRV_NO_MEDIUM);
}

TEST_F(SendCdbTest, NonGoodStatusWithoutSenseIsNoSense) {
    // The outcome has a failing status but empty sense, which decodes to DRV_NO_SENSE. Callers
    // must therefore judge success by the return value, not by this code.
    platform::ScsiOutcome busy = platform::ScsiOutcome::Good();
    busy.scsiStatus = 0x08;
    m_backend->replies.push_back({{0x00}, busy, {}, -1});
    EXPECT_FALSE(SendCdb(device, kTestUnitReady, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {}));
    EXPECT_EQ(device.lastStatus, DRV_NO_SENSE);
}

TEST_F(SendCdbTest, UnitAttentionIsRepeatedOnce) {
    // The count of 1 fails the first attempt only. SendCdb returns true after the second, yet
    // lastStatus still holds the code of the first.
    m_backend->Fail({0x00}, 6, 0x29, 0x00, 1);
    EXPECT_TRUE(SendCdb(device, kTestUnitReady, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {}));
    EXPECT_EQ(m_backend->sent.size(), 2u);
    EXPECT_EQ(device.lastStatus, DRV_POWER_ON_RESET);
}

TEST_F(SendCdbTest, UnitAttentionWithFlagBitIsNotRepeated) {
    // 0x26 is key 6 with a flag bit set. The key byte is compared whole, so the retry does not
    // apply.
    m_backend->Fail({0x00}, 0x26, 0x29, 0x00, 1);
    EXPECT_FALSE(SendCdb(device, kTestUnitReady, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {}));
    EXPECT_EQ(m_backend->sent.size(), 1u);
    EXPECT_EQ(device.lastStatus, DRV_ERROR);
}

TEST_F(SendCdbTest, EndlessUnitAttentionGivesUp) {
    // With no count each attempt fails, so only kMaxUnitAttentionAttempts ends the loop.
    m_backend->Fail({0x00}, 6, 0x28, 0x00);
    EXPECT_FALSE(SendCdb(device, kTestUnitReady, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {}));
    EXPECT_EQ(m_backend->sent.size(), static_cast<std::size_t>(kMaxUnitAttentionAttempts));
    EXPECT_EQ(device.lastStatus, DRV_MEDIUM_CHANGED);
}

TEST_F(SendCdbTest, RefusalIsErrorAndLeavesBufferAlone) {
    m_backend->Refuse({0x12});
    // The 0xAA fill makes a stray write into the buffer visible.
    std::array<std::uint8_t, 8> buffer;
    buffer.fill(0xAA);
    device.lastStatus = DRV_BECOMING_READY;
    EXPECT_FALSE(SendCdb(device, MakeCdb({0x12}), platform::SCSI_IOCTL_DATA_IN, buffer));
    EXPECT_EQ(device.lastStatus, DRV_ERROR);
    for (std::uint8_t b : buffer) EXPECT_EQ(b, 0xAA);
}

TEST_F(SendCdbTest, OpenDriveZeroClosesAndLaterSendIsRefused) {
    // A preset other than DRV_ERROR shows that the refused send below sets the code itself.
    device.lastStatus = DRV_BECOMING_READY;
    EXPECT_FALSE(OpenDrive(device, 0));
    EXPECT_EQ(device.driveLetter, 0);
    EXPECT_EQ(device.handle, platform::INVALID_HANDLE_VALUE);
    EXPECT_FALSE(SendCdb(device, kTestUnitReady, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {}));
    EXPECT_EQ(device.lastStatus, DRV_ERROR);
}

TEST_F(SendCdbTest, OpenMissingLetterClosesPreviousDrive) {
    // The new letter is stored although opening fails, so the handle, not driveLetter, tells
    // whether a drive is open.
    EXPECT_FALSE(OpenDrive(device, 'Q'));
    EXPECT_EQ(device.driveLetter, 'Q');
    EXPECT_EQ(device.handle, platform::INVALID_HANDLE_VALUE);
}

TEST_F(SendCdbTest, MediaNotificationOpensAndRestoresSecondHandle) {
    EXPECT_TRUE(DisableMediaNotification(device));
    EXPECT_NE(device.notifyHandle, platform::INVALID_HANDLE_VALUE);
    RestoreMediaNotification(device);
    EXPECT_EQ(device.notifyHandle, platform::INVALID_HANDLE_VALUE);
    // Set after the restore, so the failing call starts with no second handle and must leave none
    // behind.
    m_backend->refuseNotify = true;
    EXPECT_FALSE(DisableMediaNotification(device));
    EXPECT_EQ(device.notifyHandle, platform::INVALID_HANDLE_VALUE);
}

TEST_F(SendCdbTest, PreventAllowSendsItsBlockWithoutData) {
    // The argument 1 travels in byte 4 of the command block.
    PreventAllowMediumRemoval(device, 1);
    ASSERT_EQ(m_backend->sent.size(), 1u);
    EXPECT_EQ(m_backend->sent[0].cdb, MakeCdb({0x1E, 0, 0, 0, 1}));
    EXPECT_EQ(m_backend->sent[0].direction, platform::SCSI_IOCTL_DATA_UNSPECIFIED);
    EXPECT_EQ(m_backend->sent[0].length, 0u);
}

TEST(CommandBuffersTest, EachDeviceKeepsItsOwn) {
    ScsiDevice device;
    ScsiDevice other;
    // Repeated calls must return the same object for one device and a different one for another,
    // so commands on two devices cannot overwrite each other's data.
    EXPECT_EQ(&GetCommandBuffers(device), &GetCommandBuffers(device));
    EXPECT_NE(&GetCommandBuffers(device), &GetCommandBuffers(other));
    EXPECT_EQ(GetCommandBuffers(device).inBuffer.size(), 4096u);
}

}  // namespace

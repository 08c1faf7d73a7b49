// SPDX-License-Identifier: GPL-3.0-or-later
// A drive that goes away and comes back: the session drops its handles, sends nothing while the
// drive is away, looks for it at most once per interval and never inside a claim, and takes it
// back only when it answers as before.
#include <gtest/gtest.h>

#include <cstring>

#include "drive/DriveClaim.h"
#include "drive/DriveIdentity.h"
#include "drive/ScsiDevice.h"
#include "drive/SelectedDrive.h"
#include "emulator/EmulatorBackend.h"
#include "platform/clock/Clock.h"
#include "tests/support/ScriptedBackend.h"

namespace {

using std::chrono::milliseconds;
using testing_support::CScopedScriptedBackend;

const platform::Cdb kTestUnitReady = MakeCdb({0x00});

bool Ready(ScsiDevice& device) {
    return SendCdb(device, kTestUnitReady, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {});
}

std::vector<std::uint8_t> IdentityReply(const char* identity) {
    std::vector<std::uint8_t> reply(48, 0);
    std::memcpy(reply.data() + 16, identity, std::strlen(identity));
    return reply;
}

std::vector<std::uint8_t> InquiryReply(const char* text) {
    std::vector<std::uint8_t> reply(254, 0);
    std::memcpy(reply.data() + 8, text, std::strlen(text));
    return reply;
}

class DriveReturnTest : public ::testing::Test {
protected:
    platform::CManualClock m_clock;
    platform::CScopedClock m_useClock{m_clock};
    CScopedScriptedBackend m_backend;
};

TEST_F(DriveReturnTest, GoneDriveSendsNothingAndIsLookedForOncePerInterval) {
    ScsiDevice device;
    ASSERT_TRUE(OpenDrive(device, 'D'));
    m_backend->Gone({0x00}, 1);
    m_backend->letters.clear();  // unplugged

    EXPECT_FALSE(Ready(device));
    EXPECT_EQ(device.lastStatus, DRV_ERROR);
    EXPECT_TRUE(IsDriveGone(device));
    EXPECT_EQ(device.handle, platform::INVALID_HANDLE_VALUE);
    EXPECT_EQ(m_backend->closes, 1);

    // The commands of one tick: nothing sent, no look-up (the loss counts as one).
    const std::size_t sent = m_backend->sent.size();
    const int attempts = m_backend->openAttempts;
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(Ready(device));
    }
    m_clock.Advance(kDriveLookUpInterval - milliseconds(1));
    EXPECT_FALSE(Ready(device));
    EXPECT_EQ(m_backend->openAttempts, attempts);
    m_clock.Advance(milliseconds(1));
    EXPECT_FALSE(Ready(device));
    EXPECT_FALSE(Ready(device));
    EXPECT_EQ(m_backend->openAttempts, attempts + 1);
    EXPECT_EQ(m_backend->sent.size(), sent);

    // Plugged back: the next look-up opens it and the command goes out.
    m_backend->letters = {'D'};
    m_clock.Advance(kDriveLookUpInterval);
    EXPECT_TRUE(Ready(device));
    EXPECT_FALSE(IsDriveGone(device));
    EXPECT_EQ(device.returnCount, 1u);
    EXPECT_EQ(m_backend->sent.size(), sent + 1);

    // Refusals that say nothing of the device keep the drive.
    m_backend->Refuse({0x00}, 1);
    EXPECT_FALSE(Ready(device));
    EXPECT_FALSE(IsDriveGone(device));
}

TEST_F(DriveReturnTest, DriveThatCouldNotBeOpenedIsFoundWhenItAppears) {
    m_backend->letters.clear();
    ScsiDevice device;
    EXPECT_FALSE(OpenDrive(device, 'D'));
    EXPECT_TRUE(IsDriveGone(device));
    EXPECT_FALSE(Ready(device));
    m_backend->letters = {'D'};
    m_clock.Advance(kDriveLookUpInterval);
    EXPECT_TRUE(Ready(device));

    // A drive closed on purpose, or no letter at all, is not looked for.
    CloseDrive(device);
    EXPECT_FALSE(IsDriveGone(device));
    EXPECT_FALSE(OpenDrive(device, 0));
    m_clock.Advance(kDriveLookUpInterval);
    const int attempts = m_backend->openAttempts;
    EXPECT_FALSE(Ready(device));
    EXPECT_FALSE(LookUpGoneDrive(device));
    EXPECT_EQ(m_backend->openAttempts, attempts);
}

// The claim of a CD check covers its whole run: its drive is never looked for (and so never
// replaced) while it holds it. The next claim looks, and tells its holder that the drive came
// back, so a page reads the drive again before it writes.
TEST_F(DriveReturnTest, ClaimHolderNeverGetsAnotherDrive) {
    ScsiDevice device;
    ASSERT_TRUE(OpenDrive(device, 'D'));
    {
        const CDriveClaim check(device, EClaimPurpose::Change);
        ASSERT_TRUE(check);
        m_backend->Gone({0x00}, 1);
        EXPECT_FALSE(Ready(device));
        m_clock.Advance(std::chrono::seconds(10));
        const int attempts = m_backend->openAttempts;
        EXPECT_FALSE(Ready(device));
        EXPECT_FALSE(LookUpGoneDrive(device));
        EXPECT_EQ(m_backend->openAttempts, attempts);
        const CDriveClaim nested(device, EClaimPurpose::Reading);
        EXPECT_FALSE(nested.Returned());
        EXPECT_FALSE(Ready(device));
    }
    const CDriveClaim next(device, EClaimPurpose::Change);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next.Returned());
    EXPECT_TRUE(next.ChangedElsewhere());
    EXPECT_TRUE(Ready(device));
    const CDriveClaim again(device, EClaimPurpose::Change);
    EXPECT_FALSE(again.Returned());
}

// With the scan's fingerprint, only the drive that answers as before is taken back: another
// drive on the letter is closed again and the session stays without a drive.
TEST_F(DriveReturnTest, OnlyTheSameDriveIsTakenBack) {
    CSelectedDrive drive;
    ASSERT_TRUE(drive.Select('D', S_DRIVE_FINGERPRINT{"KPW 3300HX64", "HALVERN BD-RE  VKD-M07"}));
    m_backend->Gone({0x00}, 1);
    EXPECT_FALSE(Ready(drive.Device()));

    m_backend->Reply({0x3C, 0x02, 0xF1}, IdentityReply("KPW 3300HX15"), 1);  // a look-alike
    m_backend->Reply({0x12}, InquiryReply("HALVERN BD-RE  VKD-M07"), 1);
    m_clock.Advance(kDriveLookUpInterval);
    const int closes = m_backend->closes;
    EXPECT_FALSE(Ready(drive.Device()));
    EXPECT_TRUE(IsDriveGone(drive.Device()));
    EXPECT_EQ(m_backend->closes, closes + 1);

    m_backend->Reply({0x3C, 0x02, 0xF1}, IdentityReply("KPW 3300HX64"), 1);
    m_backend->Reply({0x12}, InquiryReply("HALVERN BD-RE  VKD-M07"), 1);
    m_clock.Advance(kDriveLookUpInterval);
    const std::size_t before = m_backend->sent.size();
    EXPECT_TRUE(Ready(drive.Device()));
    ASSERT_EQ(m_backend->sent.size(), before + 3);  // identity, INQUIRY, then the command
    EXPECT_EQ(m_backend->sent[before + 2].cdb, kTestUnitReady);

    // A new session on the same drive keeps knowing it.
    ASSERT_TRUE(drive.Renew());
    ASSERT_TRUE(drive.Device().fingerprint.has_value());
    EXPECT_EQ(drive.Device().fingerprint->identity, "KPW 3300HX64");
}

// The lock sits on the session's handle: it goes with the handle of a gone drive, in the middle
// of a claim, without upsetting the claim's end; after the return the drive is locked again.
TEST(DriveReturnLockTest, LockGoesWithTheGoneDriveAndComesBackWithIt) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    const auto backend = emu::CreateEmulatorBackend(emu::InstantBuiltInProfile());
    platform::SetScsiBackend(backend);
    backend->Drive('D')->ClearPendingAttention();
    ScsiDevice device;
    ScsiDevice other;
    ASSERT_TRUE(OpenDrive(device, 'D'));
    ASSERT_TRUE(OpenDrive(other, 'D'));
    {
        const CDriveClaim claim(device, EClaimPurpose::Change);
        ASSERT_TRUE(claim);
        ASSERT_NE(device.lock, nullptr);
        backend->Drive('D')->SetAttached(false);
        EXPECT_FALSE(Ready(device));
        EXPECT_EQ(device.lock, nullptr);
        // A claim on the gone drive neither waits nor fails.
        const CDriveClaim waiting(other, EClaimPurpose::Change, std::chrono::seconds(5));
        EXPECT_TRUE(waiting);
        EXPECT_EQ(clock.SleptMs(), 0);
    }
    backend->Drive('D')->SetAttached(true);
    clock.Advance(kDriveLookUpInterval);
    {
        const CDriveClaim claim(device, EClaimPurpose::Change);
        ASSERT_TRUE(claim);
        EXPECT_TRUE(claim.Returned());
        EXPECT_NE(device.lock, nullptr);
        EXPECT_TRUE(Ready(device));
        ScsiDevice third;
        ASSERT_TRUE(OpenDrive(third, 'D'));
        EXPECT_FALSE(CDriveClaim(third, EClaimPurpose::Reading));  // the lock holds again
    }
    CloseDrive(device);
    CloseDrive(other);
    platform::SetScsiBackend(nullptr);
}

}  // namespace

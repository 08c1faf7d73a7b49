// SPDX-License-Identifier: GPL-3.0-or-later
// Claims of a drive between sessions, as between programs: one holder at a time, the wait and
// its end, the change counter that tells a stale view, the probe for a disc writer, and a lone
// session's commands left exactly as they were.
#include "drive/DriveClaim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "drive/DriveSettings.h"
#include "drive/ScsiDevice.h"
#include "drive/SelectedDrive.h"
#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"
#include "platform/clock/Clock.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace std::chrono_literals;

// The manual program clock, with a hook that sees every sleep.
class CHookedClock final : public platform::IClock {
public:
    platform::Milliseconds Now() const override { return m_clock.Now(); }
    void Sleep(platform::Milliseconds duration) override {
        m_clock.Sleep(duration);
        if (m_onSleep) {
            m_onSleep(duration);
        }
    }
    void SetOnSleep(std::function<void(platform::Milliseconds)> hook) {
        m_onSleep = std::move(hook);
    }

private:
    platform::CManualClock m_clock;
    std::function<void(platform::Milliseconds)> m_onSleep;
};

// The built-in pair with instant timing; drive D keeps its saved settings in a file of its own
// folder when saved is true (then its lock is a file too, as between two processes).
class DriveClaimTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Path().empty());
        emu::S_EMULATOR_PROFILE profile = emu::InstantBuiltInProfile();
        if (GetParam()) {
            profile.drives[0].savedSettingsFile = (m_folder.Path() / "drive-D.json").string();
        }
        m_pBackend = emu::CreateEmulatorBackend(profile);
        for (std::size_t i = 0; i < m_pBackend->DriveCount(); ++i) {
            m_pBackend->DriveAt(i).ClearPendingAttention();
        }
        platform::SetScsiBackend(m_pBackend);
        ASSERT_TRUE(OpenDrive(m_first, 'D'));
        ASSERT_TRUE(OpenDrive(m_second, 'D'));
    }
    void TearDown() override {
        CloseDrive(m_first);
        CloseDrive(m_second);
        platform::SetScsiBackend(nullptr);
    }

    CHookedClock m_clock;
    platform::CScopedClock m_scopedClock{m_clock};
    testing_support::CTempFolder m_folder{"halvern-claim"};
    std::shared_ptr<emu::CEmulatorBackend> m_pBackend;
    ScsiDevice m_first;
    ScsiDevice m_second;
};

TEST_P(DriveClaimTest, OneHolderAtATimeAndNestedClaimsOfTheHolder) {
    CDriveClaim held(m_first, EClaimPurpose::Change);
    ASSERT_TRUE(held.IsHeld());
    {
        const CDriveClaim nested(m_first, EClaimPurpose::Change);
        EXPECT_TRUE(nested.IsHeld());
    }
    const CDriveClaim refused(m_second, EClaimPurpose::Reading);
    ASSERT_FALSE(refused.IsHeld());
    EXPECT_EQ(refused.Busy().kind, S_DRIVE_BUSY::Kind::Locked);
    EXPECT_EQ(refused.Busy().letter, 'D');
    ASSERT_TRUE(refused.Busy().holder.has_value());
    EXPECT_TRUE(refused.Busy().holder->thisProcess);
    // The nested claim's end did not let go of the drive; the holder's does.
    EXPECT_FALSE(CDriveClaim(m_second, EClaimPurpose::Reading).IsHeld());
    held.Release();
    EXPECT_TRUE(CDriveClaim(m_second, EClaimPurpose::Reading).IsHeld());
    // Another drive is another lock.
    ScsiDevice other;
    ASSERT_TRUE(OpenDrive(other, 'E'));
    const CDriveClaim first(m_first, EClaimPurpose::Change);
    EXPECT_TRUE(CDriveClaim(other, EClaimPurpose::Change).IsHeld());
}

// Readings of two sessions go side by side; a change waits for both, and a reading waits for no
// change but is refused while one runs.
TEST_P(DriveClaimTest, ReadingsShareTheDriveAndAChangeHasItAlone) {
    auto reading = std::make_unique<CDriveClaim>(m_first, EClaimPurpose::Reading);
    ASSERT_TRUE(reading->IsHeld());
    EXPECT_TRUE(CDriveClaim(m_second, EClaimPurpose::Reading).IsHeld());
    EXPECT_FALSE(CDriveClaim(m_second, EClaimPurpose::Change).IsHeld());
    {
        // A change inside the session's own reading takes the drive alone, when it can.
        const CDriveClaim inner(m_first, EClaimPurpose::Change);
        EXPECT_TRUE(inner.IsHeld());
        EXPECT_FALSE(CDriveClaim(m_second, EClaimPurpose::Reading).IsHeld());
    }
    reading.reset();
    const CDriveClaim change(m_first, EClaimPurpose::Change);
    ASSERT_TRUE(change.IsHeld());
    EXPECT_FALSE(CDriveClaim(m_second, EClaimPurpose::Reading).IsHeld());
}

// A program that only looks at the disc (udev's cdrom_id) holds the block node for a moment: the
// probe looks again before it calls the drive a disc writer's.
TEST_P(DriveClaimTest, AMomentaryExclusiveHolderIsNoDiscWriter) {
    emu::CEmulatedDrive& drive = *m_pBackend->Drive('D');
    drive.SetHeldByAnotherProgram(true);
    m_clock.SetOnSleep([&drive](platform::Milliseconds) { drive.SetHeldByAnotherProgram(false); });
    EXPECT_TRUE(CDriveClaim(m_first, EClaimPurpose::Change).IsHeld());
    m_clock.SetOnSleep(nullptr);
}

// A waiting claim tries again on the program's clock until its wait has passed (both sides of
// the deadline), and takes the drive as soon as the holder lets go.
TEST_P(DriveClaimTest, AWaitEndsAtItsDeadlineOrWhenTheDriveIsFree) {
    auto held = std::make_unique<CDriveClaim>(m_first, EClaimPurpose::Change);
    const platform::Milliseconds start = platform::Now();
    const CDriveClaim refused(m_second, EClaimPurpose::Change, 300ms);
    EXPECT_FALSE(refused.IsHeld());
    EXPECT_GE(platform::Now() - start, 300ms);
    EXPECT_LT(platform::Now() - start, 400ms);

    m_clock.SetOnSleep([&held](platform::Milliseconds) { held.reset(); });
    const CDriveClaim taken(m_second, EClaimPurpose::Change, 300ms);
    m_clock.SetOnSleep(nullptr);
    EXPECT_TRUE(taken.IsHeld());
}

TEST_P(DriveClaimTest, AChangeElsewhereMakesTheNextClaimStale) {
    ReadSettingsBlock(m_second);  // the second session's view
    {
        const CDriveClaim claim(m_first, EClaimPurpose::Change);
        ASSERT_TRUE(claim.IsHeld());
        EXPECT_FALSE(claim.ChangedElsewhere());
        SetLedOff(m_first, true, false);
    }
    {
        const CDriveClaim claim(m_second, EClaimPurpose::Change);
        ASSERT_TRUE(claim.IsHeld());
        EXPECT_TRUE(claim.ChangedElsewhere());
    }
    {
        const CDriveClaim claim(m_second, EClaimPurpose::Change);
        EXPECT_FALSE(claim.ChangedElsewhere());  // it has seen the change now
    }
    // Reading under a claim changes nothing: the other session's view stays fresh.
    {
        const CDriveClaim claim(m_first, EClaimPurpose::Change);
        ReadSettingsBlock(m_first);
    }
    EXPECT_FALSE(CDriveClaim(m_second, EClaimPurpose::Change).ChangedElsewhere());
    // A session that read the drive after the change holds a fresh view too.
    {
        const CDriveClaim claim(m_first, EClaimPurpose::Change);
        SetSmoothTrayLoading(m_first, false, false);
    }
    ReadSettingsBlock(m_second);
    EXPECT_FALSE(CDriveClaim(m_second, EClaimPurpose::Change).ChangedElsewhere());
}

// A drive a disc writer holds refuses changes and checks, not readings, and keeps no lock.
TEST_P(DriveClaimTest, ADiscWritersDriveRefusesChanges) {
    m_pBackend->Drive('D')->SetHeldByAnotherProgram(true);
    const CDriveClaim change(m_first, EClaimPurpose::Change);
    ASSERT_FALSE(change.IsHeld());
    EXPECT_EQ(change.Busy().kind, S_DRIVE_BUSY::Kind::Writer);
    EXPECT_NE(change.Busy().Describe().find("disc writer"), std::string::npos);
    EXPECT_TRUE(CDriveClaim(m_second, EClaimPurpose::Reading).IsHeld());
    m_pBackend->Drive('D')->SetHeldByAnotherProgram(false);
    EXPECT_TRUE(CDriveClaim(m_first, EClaimPurpose::Change).IsHeld());
}

// The selected drive tells its listener why a change was refused, and forgets it once a claim
// succeeds.
TEST_P(DriveClaimTest, TheSelectedDriveReportsARefusal) {
    CSelectedDrive drive;
    ASSERT_TRUE(drive.Select('D'));
    int heard = 0;
    drive.SetBusyListener([&heard](const S_DRIVE_BUSY&) { ++heard; });
    {
        const CDriveClaim held(m_first, EClaimPurpose::Change);
        EXPECT_FALSE(drive.ClaimForChange().IsHeld());
        EXPECT_EQ(heard, 1);
        ASSERT_TRUE(drive.LastRefusal().has_value());
    }
    EXPECT_TRUE(drive.ClaimForChange().IsHeld());
    EXPECT_FALSE(drive.LastRefusal().has_value());
    EXPECT_EQ(heard, 1);
}

INSTANTIATE_TEST_SUITE_P(LockKinds, DriveClaimTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LockFile" : "InProcess"; });

// A claim sends nothing: commands under it are exactly those without it.
TEST(DriveClaimCommandsTest, AClaimSendsNothing) {
    const auto backend = emu::CreateEmulatorBackend(emu::InstantBuiltInProfile());
    backend->Drive('D')->ClearPendingAttention();
    platform::SetScsiBackend(backend);
    int commands = 0;
    platform::SetScsiObserver([&commands](const platform::ScsiAttempt&) { ++commands; });
    ScsiDevice device;
    ASSERT_TRUE(OpenDrive(device, 'D'));
    {
        const CDriveClaim claim(device, EClaimPurpose::Change);
        EXPECT_TRUE(claim.IsHeld());
    }
    const CDriveClaim reading(device, EClaimPurpose::Reading);
    EXPECT_EQ(commands, 0);
    platform::SetScsiObserver(nullptr);
    platform::SetScsiBackend(nullptr);
}

// A drive that was never opened claims nothing and crashes nothing.
TEST(DriveClaimCommandsTest, ADriveNeverOpenedIsClaimedTrivially) {
    ScsiDevice device;
    EXPECT_TRUE(CDriveClaim(device, EClaimPurpose::Change).IsHeld());
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The emulator as the process's SCSI backend: listing, handles and commands.
#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"
#include "emulator/EmulatorBackend.h"

namespace {

using namespace emu_test;

// Each test opens a drive letter on the emulator backend, sends command blocks through the handle
// it gets, and compares the outcome as sense text. The fixture puts a manual clock in place before
// it creates the backend, so drive time moves only when a test advances it. Handles, the sorted
// drive list and attachment changes are checked on the backend directly. Two tests also install
// the backend for the whole process and remove it again before their checks.
emu::S_EMULATOR_PROFILE TestProfile() {
    emu::S_EMULATOR_PROFILE profile = emu::InstantBuiltInProfile();
    // Listed out of order on purpose: the backend sorts by letter.
    std::swap(profile.drives[0], profile.drives[1]);
    return profile;
}

class EmulatorBackendTest : public ::testing::Test {
protected:
    // Member order matters: the clock and its scope exist before the backend is created, and they
    // are destroyed after it.
    platform::CManualClock m_clock;
    platform::CScopedClock m_scopedClock{m_clock};
    std::shared_ptr<emu::CEmulatorBackend> m_pBackend = emu::CreateEmulatorBackend(TestProfile());

    // The 254 bytes match the allocation length 0xFE in kInquiry. INQUIRY does not report a
    // pending power-on attention, so this tests whether a handle works without using that
    // attention up.
    platform::ScsiOutcome Inquiry(platform::DeviceHandle handle) {
        std::vector<std::uint8_t> data(254);
        return m_pBackend->Execute(handle, kInquiry, platform::SCSI_IOCTL_DATA_IN, data);
    }
};

TEST_F(EmulatorBackendTest, ListsDrivesByLetter) {
    const std::vector<platform::DeviceEntry> entries = m_pBackend->ListDevices();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].letter, 'D');
    EXPECT_EQ(entries[0].node, "emulated:D");
    EXPECT_TRUE(entries[0].blockNode.empty());
    EXPECT_NE(entries[0].description.find("VKD-M07"), std::string::npos);
    EXPECT_EQ(entries[1].letter, 'E');
    ASSERT_NE(m_pBackend->Drive('E'), nullptr);
    EXPECT_EQ(m_pBackend->Drive('E')->Profile().family, "VKD-M09");
    EXPECT_EQ(m_pBackend->Drive('F'), nullptr);
    // Compares addresses: both accessors return the same drive object, and index 0 follows the
    // sorted order, not the order in the profile, where E comes first.
    EXPECT_EQ(&m_pBackend->DriveAt(0), m_pBackend->Drive('D'));

    // An empty profile gives a backend with no drives, not a null pointer.
    EXPECT_TRUE(emu::CreateEmulatorBackend({})->ListDevices().empty());
}

TEST_F(EmulatorBackendTest, HandlesAreDistinctAndValidUntilClosed) {
    const platform::DeviceHandle first = m_pBackend->Open('D');
    const platform::DeviceHandle second = m_pBackend->Open('D');
    const platform::DeviceHandle other = m_pBackend->Open('E');
    // A notify handle is numbered and counted like the others, but commands sent through it are
    // refused.
    const platform::DeviceHandle notify = m_pBackend->OpenNotify('D');
    ASSERT_NE(first, platform::INVALID_HANDLE_VALUE);
    EXPECT_NE(first, second);
    EXPECT_NE(first, other);
    EXPECT_NE(notify, platform::INVALID_HANDLE_VALUE);
    EXPECT_NE(notify, first);
    // Two handles on D, one on E and one notify handle.
    EXPECT_EQ(m_pBackend->OpenHandleCount(), 4u);

    EXPECT_TRUE(Inquiry(first).IsGood());
    EXPECT_TRUE(Inquiry(other).IsGood());
    EXPECT_EQ(SenseText(Inquiry(notify)), "refused");  // no access rights

    // Closing one handle must not affect the other handle on the same drive.
    m_pBackend->Close(first);
    EXPECT_EQ(SenseText(Inquiry(first)), "refused");
    EXPECT_TRUE(Inquiry(second).IsGood());
    // A number that was not handed out and the invalid marker both end in a refusal, just like a
    // closed handle.
    EXPECT_EQ(SenseText(Inquiry(12345)), "refused");
    EXPECT_EQ(SenseText(Inquiry(platform::INVALID_HANDLE_VALUE)), "refused");
    EXPECT_EQ(m_pBackend->Open('Q'), platform::INVALID_HANDLE_VALUE);
    // A new handle never takes the number of a closed one.
    EXPECT_NE(m_pBackend->Open('D'), first);
}

TEST_F(EmulatorBackendTest, BothHandlesReachTheSameDrive) {
    const platform::DeviceHandle a = m_pBackend->Open('D');
    const platform::DeviceHandle b = m_pBackend->Open('D');
    std::vector<std::uint8_t> data(256);
    // The power-on attention goes to whichever handle speaks first, once.
    EXPECT_EQ(SenseText(m_pBackend->Execute(a, kReadSettings, platform::SCSI_IOCTL_DATA_IN, data)),
              "06/29/00");
    EXPECT_TRUE(m_pBackend->Execute(b, kReadSettings, platform::SCSI_IOCTL_DATA_IN, data).IsGood());
    // Written through one handle and read through the other: the 1 in the page turns up at offset
    // 24 of the settings block, so settings belong to the drive and not to the handle.
    std::vector<std::uint8_t> page = Page({0x0C, 0, 1, 0});
    EXPECT_TRUE(m_pBackend->Execute(a, kWritePage, platform::SCSI_IOCTL_DATA_OUT, page).IsGood());
    EXPECT_TRUE(m_pBackend->Execute(b, kReadSettings, platform::SCSI_IOCTL_DATA_IN, data).IsGood());
    EXPECT_EQ(data[24], 1);
}

TEST_F(EmulatorBackendTest, NotifyRefusalAndDetachedDrives) {
    // The refusal covers notify handles only; an ordinary open of the same drive still works.
    m_pBackend->Drive('D')->SetNotifyRefused(true);
    EXPECT_EQ(m_pBackend->OpenNotify('D'), platform::INVALID_HANDLE_VALUE);
    EXPECT_NE(m_pBackend->Open('D'), platform::INVALID_HANDLE_VALUE);

    // Opened while E is still attached, so the later refusal comes from the detach and not from a
    // failed open.
    const platform::DeviceHandle handle = m_pBackend->Open('E');
    m_pBackend->Drive('E')->SetAttached(false);
    EXPECT_EQ(m_pBackend->Open('E'), platform::INVALID_HANDLE_VALUE);
    EXPECT_EQ(SenseText(Inquiry(handle)), "refused");
    EXPECT_EQ(m_pBackend->ListDevices().size(), 1u);
}

// A drive whose profile unplugs it at 2.5 s and plugs it back at 6 s, on the program's clock:
// meanwhile it is not listed, does not open, and refuses its old handles as a gone device (with
// no lock to take); plugged back it opens anew and powers up (29/00, unsaved settings gone),
// while the handles from before stay dead.
TEST_F(EmulatorBackendTest, ProfileUnplugsAndPlugsBackADrive) {
    emu::S_EMULATOR_PROFILE profile = emu::InstantBuiltInProfile();
    profile.drives[0].unplugAfterMs = 2500;
    profile.drives[0].replugAfterMs = 6000;
    // Replaces the fixture's backend before the clock has moved, so the steps below add up to the
    // profile's times: 2499 + 1 = 2500 ms, then 3500 more makes 6000 ms.
    m_pBackend = emu::CreateEmulatorBackend(profile);
    // The reference points into the backend, so m_pBackend must keep this backend while it is
    // used.
    emu::CEmulatedDrive& drive = *m_pBackend->Drive('D');
    // Without this the page write below would get 06/29/00 instead of good.
    drive.ClearPendingAttention();
    const platform::DeviceHandle before = m_pBackend->Open('D');
    ASSERT_NE(before, platform::INVALID_HANDLE_VALUE);
    std::vector<std::uint8_t> page = Page({0x0C, 0, 1, 0});  // LED off, not saved
    EXPECT_TRUE(
        m_pBackend->Execute(before, kWritePage, platform::SCSI_IOCTL_DATA_OUT, page).IsGood());

    m_clock.Advance(std::chrono::milliseconds(2499));
    EXPECT_TRUE(Inquiry(before).IsGood());
    // The limit is inclusive: attached at 2499 ms, gone at exactly 2500 ms.
    m_clock.Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(Inquiry(before).IsDeviceGone());
    EXPECT_TRUE(Inquiry(before).deviceGone);
    EXPECT_EQ(m_pBackend->Open('D'), platform::INVALID_HANDLE_VALUE);
    EXPECT_EQ(m_pBackend->OpenDriveLock(before), nullptr);
    ASSERT_EQ(m_pBackend->ListDevices().size(), 1u);
    EXPECT_EQ(m_pBackend->ListDevices()[0].letter, 'E');

    m_clock.Advance(std::chrono::milliseconds(3500));
    ASSERT_EQ(m_pBackend->ListDevices().size(), 2u);
    const platform::DeviceHandle after = m_pBackend->Open('D');
    ASSERT_NE(after, platform::INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Inquiry(before).IsDeviceGone());
    std::vector<std::uint8_t> settings(256);
    // The first settings read after the replug collects the power-on attention. That is an answer
    // from a present drive, so deviceGone stays false, and the repeated read succeeds.
    const platform::ScsiOutcome first =
        m_pBackend->Execute(after, kReadSettings, platform::SCSI_IOCTL_DATA_IN, settings);
    EXPECT_EQ(SenseText(first), "06/29/00");
    EXPECT_FALSE(first.deviceGone);
    EXPECT_TRUE(
        m_pBackend->Execute(after, kReadSettings, platform::SCSI_IOCTL_DATA_IN, settings).IsGood());
    EXPECT_EQ(settings[24], 0);  // the unsaved LED setting went with the power

    // Only once: the drive stays from now on.
    m_clock.Advance(std::chrono::hours(1));
    EXPECT_TRUE(Inquiry(after).IsGood());
}

TEST_F(EmulatorBackendTest, ScriptedDetachKillsTheHandlesOfThatAttachment) {
    const platform::DeviceHandle before = m_pBackend->Open('D');
    m_pBackend->Drive('D')->SetAttached(false);
    // No command runs and no time passes between detach and attach, so the old handle must die
    // from the change of attachment itself, not from a command that found the drive absent.
    m_pBackend->Drive('D')->SetAttached(true);
    EXPECT_TRUE(Inquiry(before).IsDeviceGone());
    const platform::DeviceHandle after = m_pBackend->Open('D');
    EXPECT_TRUE(Inquiry(after).IsGood());
    EXPECT_NE(m_pBackend->OpenDriveLock(after), nullptr);
}

TEST_F(EmulatorBackendTest, CarriesCommandsAsTheProcessBackend) {
    // The backend is process-wide state; it is reset below so that later tests do not inherit it.
    platform::SetScsiBackend(m_pBackend);
    const platform::DeviceHandle handle = platform::GetScsiBackend().Open('D');
    std::vector<std::uint8_t> data(48);
    std::vector<char> observed;
    platform::SetScsiObserver(
        [&](const platform::ScsiAttempt& attempt) { observed.push_back(attempt.letter); });
    // This first read takes the power-on attention, so its outcome is ignored. The observer still
    // sees it, which is why two attempts are expected.
    platform::ExecuteScsi('D', handle, kReadIdentity, platform::SCSI_IOCTL_DATA_IN, data);
    const platform::ScsiOutcome outcome =
        platform::ExecuteScsi('D', handle, kReadIdentity, platform::SCSI_IOCTL_DATA_IN, data);
    // The observer holds a reference to the local vector, so it must be removed before the test
    // returns.
    platform::SetScsiObserver(nullptr);
    platform::SetScsiBackend(nullptr);
    EXPECT_TRUE(outcome.IsGood());
    EXPECT_EQ(Text(data, 16, 12), "KPW 3300HX64");
    EXPECT_EQ(observed.size(), 2u);
}

// The example of docs/emulator.md.
TEST(EmulatorScript, DocumentedExampleRuns) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);

    emu::S_EMULATOR_PROFILE profile = emu::BuiltInProfile();
    for (auto& drive : profile.drives) {
        // With no settings file the result cannot depend on settings saved by an earlier run.
        drive.savedSettingsFile.clear();
    }
    auto backend = emu::CreateEmulatorBackend(profile);
    platform::SetScsiBackend(backend);

    emu::CEmulatedDrive& d = *backend->Drive('D');
    d.InsertDisc(emu::MakeDisc(emu::EMediaKind::DvdR, 2));
    // Gives the inserted disc time to become ready. The clock stands still afterwards, so the
    // final good in the loop depends on this step.
    clock.Advance(platform::Milliseconds{1500});
    d.SetSettingsByte(wire::kSettingSpeedLimit, 1);
    // Fails the next three commands with opcode 0x51. The override answers ahead of the pending
    // attentions and leaves them queued: calls 1 to 3 give 02/04/01, call 4 the power-on 06/29/00,
    // call 5 the medium change 06/28/00, and call 6 is good.
    d.AddOverride(emu::FailWith({0x51}, {0x02, 0x04, 0x01}, 3));

    const platform::DeviceHandle handle = platform::GetScsiBackend().Open('D');
    std::vector<std::uint8_t> data(34);
    std::vector<std::string> senses;
    senses.reserve(6);
    for (int i = 0; i < 6; ++i) {
        senses.push_back(SenseText(platform::ExecuteScsi('D', handle, kDiscInformation,
                                                         platform::SCSI_IOCTL_DATA_IN, data)));
    }
    platform::SetScsiBackend(nullptr);
    EXPECT_EQ(senses, (std::vector<std::string>{"02/04/01", "02/04/01", "02/04/01", "06/29/00",
                                                "06/28/00", "good"}));
    // Reporting the power-on attention does not reset settings; the byte set before the commands
    // is still there.
    EXPECT_EQ(d.CurrentSettings()[wire::kSettingSpeedLimit], 1);
}

}  // namespace

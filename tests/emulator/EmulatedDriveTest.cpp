// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated drive answering the utility's commands: identification, settings, counters,
// tray and readiness, scripted overrides and transfer bounds.
#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"
#include "emulator/EmulatedDrive.h"

namespace {

using namespace emu_test;
using emu::CEmulatedDrive;

// Sends command blocks to the emulated drive through In, Out and NoData and checks reply bytes,
// sense text and the settings it keeps. A test that needs another timing mode, another profile or
// a pending attention calls Start again, which begins with a new drive. Tests advance m_clock by
// hand, so spin-up and tray delays are checked to the millisecond. The order of commands matters
// throughout: an attention is reported once and then gone, and overrides with a count are used up
// by matching commands.
class EmulatedDriveTest : public CDriveFixture {};

// --- Identification -----------------------------------------------------------------------------

TEST_F(EmulatedDriveTest, InquiryHasStandardLayoutAndFamilyText) {
    const S_REPLY reply = In(Drive(), kInquiry, 254);
    ASSERT_TRUE(reply.Good());
    EXPECT_EQ(reply.data[0], 0x05);         // CD/DVD device
    EXPECT_EQ(reply.data[1] & 0x80, 0x80);  // removable
    EXPECT_EQ(Text(reply.data, 8, 8), "HALVERN ");
    EXPECT_EQ(Text(reply.data, 16, 16), "BD-RE  VKD-M07  ");
    EXPECT_EQ(Text(reply.data, 32, 4), "1.00");
    EXPECT_EQ(Text(reply.data, 36, 10), "2024/03/11");
    EXPECT_EQ(reply.data[46], 0);  // the model text ends inside bytes 8..47
    // Byte 4 counts the bytes after itself, so 91 + 5 gives the full 96. The buffer is larger on
    // purpose, to show that the reply stops there.
    EXPECT_EQ(reply.data[4] + 5u, 96u);
    EXPECT_EQ(reply.data[100], 0);  // nothing past the 96 bytes of the reply
}

TEST_F(EmulatedDriveTest, IdentityBlockHoldsTextAtBytes16To31) {
    // The 0xEE fill separates bytes the drive wrote as zero from bytes it never touched.
    const S_REPLY reply = In(Drive(), kReadIdentity, 64, 0xEE);
    ASSERT_TRUE(reply.Good());
    EXPECT_EQ(Text(reply.data, 16, 12), "KPW 3300HX64");
    EXPECT_EQ(reply.data[28], 0);  // ends with a zero byte
    EXPECT_EQ(reply.data[0], 0);
    EXPECT_EQ(reply.data[48], 0xEE);  // 48 bytes only, even with a larger buffer
}

TEST_F(EmulatedDriveTest, PowerOnAttentionGoesToFirstCommandButNotInquiry) {
    Start(MakeProfile(emu::ETimingMode::Instant), /*clearAttention=*/false);
    // INQUIRY neither reports nor consumes the attention. The identity read after it therefore
    // still fails, and only once.
    EXPECT_TRUE(In(Drive(), kInquiry, 254).Good());
    EXPECT_EQ(SenseText(In(Drive(), kReadIdentity, 48).outcome), "06/29/00");
    EXPECT_TRUE(In(Drive(), kReadIdentity, 48).Good());
}

TEST_F(EmulatedDriveTest, RequestSenseReportsAndClearsPendingAttention) {
    Start(MakeProfile(emu::ETimingMode::Instant), /*clearAttention=*/false);
    const platform::Cdb requestSense = MakeCdb({0x03, 0, 0, 0, 18});
    // The pending attention comes back as data with good status instead of failing the command:
    // the key is in byte 2 and the additional code in byte 12. Reading it clears it, so the next
    // command succeeds and a second request returns key 0.
    S_REPLY sense = In(Drive(), requestSense, 18);
    ASSERT_TRUE(sense.Good());
    EXPECT_EQ(sense.data[0], 0x70);
    EXPECT_EQ(sense.data[2], 0x06);
    EXPECT_EQ(sense.data[12], 0x29);
    EXPECT_TRUE(NoData(Drive(), kTestUnitReady).IsGood());
    sense = In(Drive(), requestSense, 18);
    EXPECT_EQ(sense.data[2], 0x00);
}

// --- Settings -----------------------------------------------------------------------------------

TEST_F(EmulatedDriveTest, FactorySettingsAreQuietMasterModeSmoothTray) {
    const emu::SettingsBlock block = Settings();
    EXPECT_EQ(block[2], 2);     // Quiet Mode
    EXPECT_NE(block[4], 0);     // Ambrisa on
    // Byte 5 = 0xFE marks Perfect Mode, so with Ambrisa on any other value rules that mode out.
    EXPECT_NE(block[5], 0xFE);  // Master Mode
    EXPECT_EQ(block[20], 1);    // smooth tray loading
    EXPECT_EQ(block[29], 1);    // Real Time Ambrisa supported
    EXPECT_EQ(block[28], 0);
    EXPECT_EQ(block[41], 0);
}

struct S_PAGE_CASE {
    const char* name;
    std::vector<std::uint8_t> page;
    std::vector<std::pair<std::size_t, std::uint8_t>> changes;  // offset, value afterwards
};

TEST_F(EmulatedDriveTest, EachFeaturePageChangesOnlyItsBytes) {
    // Byte 0 of a page selects the setting and its values follow from byte 2. In the Ambrisa page
    // the real time flag is byte 6 and lands at offset 28, apart from the mode at 4 and 5. That is
    // why switching Ambrisa off clears 4 and 5 but can still leave 28 at 1.
    const std::vector<S_PAGE_CASE> cases = {
        {"high speed data read on", {0x08, 0, 1, 0}, {{41, 1}}},
        {"write modes BD 2 DVD 4", {0x09, 0, 2, 4, 0}, {{11, 2}, {13, 4}}},
        {"peak power reducer on", {0x0A, 0, 1, 0}, {{17, 1}}},
        {"smooth tray loading off", {0x0B, 0, 0, 0}, {{20, 0}}},
        {"LED off on", {0x0C, 0, 1, 0}, {{24, 1}}},
        {"BD-R high speed on", {0x0D, 0, 1, 0}, {{26, 1}}},
        {"Ambrisa Perfect Mode with real time",
         {0x01, 0x80, 1, 0xFE, 0x01, 0, 1},
         {{4, 1}, {5, 0xFE}, {28, 1}}},
        {"Ambrisa off keeps the real time flag",
         {0x01, 0x80, 0, 0, 0, 0, 1},
         {{4, 0}, {5, 0}, {28, 1}}},
        {"Ambrisa Master Mode", {0x01, 0x80, 1, 0x08, 0x40, 0, 0}, {{4, 1}, {5, 0x08}}},
    };
    for (const S_PAGE_CASE& test : cases) {
        SCOPED_TRACE(test.name);
        // Starts each row with a new drive, so changes made by earlier pages cannot leak into the
        // next comparison.
        SetUp();
        emu::SettingsBlock expected = Settings();
        // The expected block is the real one with only the listed bytes replaced. Comparing all of
        // it also catches a page that alters an offset it should not.
        for (const auto& [offset, value] : test.changes) {
            expected[offset] = value;
        }
        // A zero block goes ahead of the page, as the utility's own setters send it for pages 0x08
        // to 0x0D. It must be accepted without changing anything.
        ASSERT_TRUE(Out(Drive(), kWritePage, std::vector<std::uint8_t>(256, 0)).IsGood());
        std::vector<std::uint8_t> page(256, 0);
        std::copy(test.page.begin(), test.page.end(), page.begin());
        ASSERT_TRUE(Out(Drive(), kWritePage, page).IsGood());
        EXPECT_EQ(Settings(), expected);
    }
}

TEST_F(EmulatedDriveTest, ZeroBlockAndFaultyPagesLeaveSettingsAlone) {
    const emu::SettingsBlock before = Settings();
    EXPECT_TRUE(Out(Drive(), kWritePage, std::vector<std::uint8_t>(256, 0)).IsGood());
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> faulty = {
        {Page({0x07, 0, 1}), "05/26/00"},              // no such page
        {Page({0x01, 0x00, 1, 0xFE, 1}), "05/26/00"},  // page 0x01 needs byte 1 = 0x80
        {Page({0x0C, 0x80, 1}), "05/26/00"},           // other pages need byte 1 = 0
        {Page({0x09, 0, 5, 0}), "05/26/00"},           // write mode codes end at 4
    };
    for (const auto& [page, sense] : faulty) {
        EXPECT_EQ(SenseText(Out(Drive(), kWritePage, page)), sense);
    }
    // Compared once after all the rejected pages, so a page that was refused but partly stored
    // would show up here.
    EXPECT_EQ(Settings(), before);
}

TEST_F(EmulatedDriveTest, SpeedModeCommandSetsReadingModeCode) {
    // The low two bits carry the code and bit 7 must be set: code 3 is sent as 0x83 and appears in
    // byte 2 of the settings.
    for (std::uint8_t code = 0; code < 4; ++code) {
        ASSERT_TRUE(NoData(Drive(), SpeedModeCdb(static_cast<std::uint8_t>(0x80 | code))).IsGood());
        EXPECT_EQ(Settings()[2], code);
    }
    EXPECT_EQ(SenseText(NoData(Drive(), SpeedModeCdb(0x02))), "05/24/00");  // bit 7 missing
    EXPECT_EQ(SenseText(NoData(Drive(), SpeedModeCdb(0x84))), "05/24/00");  // bits 2-5 set
    // The value 3 comes from the last pass of the loop, which shows that the two rejected commands
    // stored nothing.
    EXPECT_EQ(Settings()[2], 3);
    // The standard SET CD SPEED form (byte 4 not 0xFE) leaves the settings alone.
    EXPECT_TRUE(NoData(Drive(), MakeCdb({0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF})).IsGood());
    EXPECT_EQ(Settings()[2], 3);
}

TEST_F(EmulatedDriveTest, SavedSettingsSurvivePowerCycleAndUnsavedOnesDoNot) {
    // Saved and unsaved changes are mixed so that the power cycle has to separate them. The save
    // flag is byte 3 in pages 0x0A and 0x0C, byte 5 in the Ambrisa page and bit 0x40 in a
    // speed-mode byte.
    SendPage({0x0C, 0, 1, 1});                    // LED off on, saved
    SendPage({0x0A, 0, 1, 0});                    // Peak Power Reducer on, not saved
    SendPage({0x01, 0x80, 1, 0xFE, 0x01, 1, 1});  // Perfect Mode with real time, saved
    ASSERT_TRUE(NoData(Drive(), SpeedModeCdb(0x80)).IsGood());  // preselect, not saved
    ASSERT_TRUE(NoData(Drive(), SpeedModeCdb(0xC1)).IsGood());  // Performance Mode, saved
    ASSERT_TRUE(NoData(Drive(), SpeedModeCdb(0x83)).IsGood());  // Persistent Quiet, not saved
    // Before the power cycle the unsaved values are in force, so the reading mode is 3 from the
    // last command.
    EXPECT_EQ(Settings()[17], 1);
    EXPECT_EQ(Settings()[2], 3);

    Drive().PowerCycle();
    // This read takes the power-on attention. Without it the Settings call below would meet the
    // failure instead.
    EXPECT_EQ(SenseText(In(Drive(), kReadSettings, 256).outcome), "06/29/00");
    const emu::SettingsBlock block = Settings();
    EXPECT_EQ(block[24], 1);
    EXPECT_EQ(block[17], 0);
    // Back to 1, the last saved mode. Neither the unsaved 0x80 before it nor the unsaved 0x83
    // after it survives.
    EXPECT_EQ(block[2], 1);
    EXPECT_EQ(block[5], 0xFE);
    EXPECT_EQ(block[28], 1);
}

TEST_F(EmulatedDriveTest, RealTimeFlagIgnoredByDriveWithoutSupport) {
    emu::S_EMULATED_DRIVE_PROFILE profile = emu::BuiltInProfile().drives[1];
    profile.savedSettingsFile.clear();
    Start(profile);
    SendPage({0x01, 0x80, 1, 0x08, 0x40, 0, 1});
    EXPECT_EQ(Settings()[28], 0);
    EXPECT_EQ(Settings()[29], 0);
    // Ambrisa being on shows that the page was applied and only its real time byte was dropped,
    // not the page as a whole.
    EXPECT_EQ(Settings()[4], 1);
}

// --- Counters -----------------------------------------------------------------------------------

TEST_F(EmulatedDriveTest, CountersReadBigEndianAndClearWithZeroLengthWrite) {
    // The counters arrive as three four-byte numbers, high byte first: 65536 is 00 01 00 00 and
    // 18000 is 00 00 46 50.
    Drive().SetCounters({5, 65536, 18000});
    S_REPLY reply = In(Drive(), kReadCounters, 32);
    ASSERT_TRUE(reply.Good());
    const std::vector<std::uint8_t> head(reply.data.begin(), reply.data.begin() + 12);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0, 0, 0, 5, 0, 1, 0, 0, 0, 0, 0x46, 0x50}));

    // The empty span is part of the command: a buffer write to 0xF5 with no data clears the
    // counters, while the same write with 32 bytes is rejected.
    EXPECT_TRUE(Drive().Execute(kClearCounters, platform::SCSI_IOCTL_DATA_OUT, {}).IsGood());
    reply = In(Drive(), kReadCounters, 32);
    EXPECT_EQ(reply.data, std::vector<std::uint8_t>(32, 0));
    // A clear that carries data is not the clear command.
    EXPECT_EQ(SenseText(Out(Drive(), MakeCdb({0x3B, 0x02, 0xF5, 0, 0, 0, 0, 0, 0x20}),
                            std::vector<std::uint8_t>(32, 0))),
              "05/24/00");
}

TEST_F(EmulatedDriveTest, AudioCdCountersAdvanceOnlyWithRealisticTiming) {
    Start(MakeProfile(emu::ETimingMode::Realistic));
    // The first 1500 ms are spin-up and count no sectors. The next 10000 ms at 75 sectors per
    // second give the 750 expected below.
    m_clock.Advance(platform::Milliseconds{1500});  // spun up
    m_clock.Advance(platform::Milliseconds{10000});
    emu::S_AMBRISA_COUNTERS counters = Drive().Counters();
    EXPECT_EQ(counters.transferredSectors, 750u);
    EXPECT_EQ(counters.errorSectors, 0u);
    // The address counts from 150, so it stays 150 ahead of the transferred sectors while playback
    // runs from the start.
    EXPECT_EQ(counters.lastSectorAddress, 150u + 750u);
    // Now 90 seconds have played, and 90 x 75 is 6750 sectors. The first error has been counted
    // somewhere after the 10-second mark.
    m_clock.Advance(platform::Milliseconds{80000});
    counters = Drive().Counters();
    EXPECT_EQ(counters.transferredSectors, 6750u);
    EXPECT_EQ(counters.errorSectors, 1u);

    Start(MakeProfile(emu::ETimingMode::Instant));
    // With instant timing a full minute adds nothing, so all counters stay zero.
    m_clock.Advance(platform::Milliseconds{60000});
    EXPECT_EQ(Drive().Counters(), emu::S_AMBRISA_COUNTERS{});
}

// --- Tray and readiness -------------------------------------------------------------------------

TEST_F(EmulatedDriveTest, LoadedDiscReportsMediumChangeThenBecomingReadyThenGood) {
    Start(MakeProfile(emu::ETimingMode::Realistic));
    // Lets the disc from the start finish spinning up, so the delays below belong to the newly
    // inserted one alone.
    m_clock.Advance(platform::Milliseconds{5000});
    Drive().InsertDisc(emu::MakeDisc(emu::EMediaKind::DvdR));
    // The medium change is reported first and once; only after that does the drive say it is
    // becoming ready.
    EXPECT_EQ(SenseText(In(Drive(), kDiscInformation, 34).outcome), "06/28/00");
    EXPECT_EQ(SenseText(In(Drive(), kDiscInformation, 34).outcome), "02/04/01");
    // 1499 ms is the last moment before the limit and one more makes 1500. Queries in between do
    // not restart the wait.
    m_clock.Advance(platform::Milliseconds{1499});
    EXPECT_EQ(SenseText(In(Drive(), kDiscInformation, 34).outcome), "02/04/01");
    m_clock.Advance(platform::Milliseconds{1});
    EXPECT_TRUE(In(Drive(), kDiscInformation, 34).Good());
    EXPECT_TRUE(In(Drive(), kDiscInformation, 34).Good());
    // Settings commands do not wait for the disc.
    Drive().InsertDisc(emu::MakeDisc(emu::EMediaKind::DvdR));
    // A settings read still reports the medium change, but the next one succeeds at once, although
    // the disc is not ready yet.
    EXPECT_EQ(SenseText(In(Drive(), kReadSettings, 256).outcome), "06/28/00");
    EXPECT_TRUE(In(Drive(), kReadSettings, 256).Good());
}

TEST_F(EmulatedDriveTest, TrayOpenAndNoDiscAreNotReady) {
    EXPECT_TRUE(NoData(Drive(), kEject).IsGood());
    EXPECT_TRUE(Drive().IsTrayOpen());
    // Qualifier 02 stands for an open tray and 01, further down, for a closed tray without a disc.
    // Settings can be read in either state.
    EXPECT_EQ(SenseText(NoData(Drive(), kTestUnitReady)), "02/3A/02");
    EXPECT_TRUE(In(Drive(), kReadSettings, 256).Good());
    Drive().RemoveDisc();
    // Closing an empty tray raises no attention, so the next command goes straight to the no-disc
    // answer.
    EXPECT_TRUE(NoData(Drive(), kLoad).IsGood());
    EXPECT_FALSE(Drive().IsTrayOpen());
    EXPECT_EQ(SenseText(NoData(Drive(), kTestUnitReady)), "02/3A/01");  // no medium change
    // The write half of the type query is accepted without a disc. The failure appears only at the
    // read, so both halves have to be checked.
    EXPECT_EQ(SenseText(Out(Drive(), kQueryWrite, Page({0x91, 0x40}))), "good");
    EXPECT_EQ(SenseText(In(Drive(), kQueryRead, 32).outcome), "02/3A/01");
}

TEST_F(EmulatedDriveTest, EjectedTrayClosesByItselfWithRealisticTiming) {
    Start(MakeProfile(emu::ETimingMode::Realistic));
    m_clock.Advance(platform::Milliseconds{1500});
    ASSERT_TRUE(NoData(Drive(), kEject).IsGood());
    // The tray closes 4000 ms after the eject; 3999 ms still finds it open.
    m_clock.Advance(platform::Milliseconds{3999});
    EXPECT_EQ(SenseText(NoData(Drive(), kTestUnitReady)), "02/3A/02");
    m_clock.Advance(platform::Milliseconds{1});
    // Closing by itself has the same effect as loading: one medium-change report, then the full
    // 1500 ms of spin-up before the disc is ready.
    EXPECT_EQ(SenseText(NoData(Drive(), kTestUnitReady)), "06/28/00");
    EXPECT_EQ(SenseText(NoData(Drive(), kTestUnitReady)), "02/04/01");
    m_clock.Advance(platform::Milliseconds{1500});
    EXPECT_TRUE(NoData(Drive(), kTestUnitReady).IsGood());

    // Instant timing: the tray stays open until closed.
    Start(MakeProfile(emu::ETimingMode::Instant));
    ASSERT_TRUE(NoData(Drive(), kEject).IsGood());
    m_clock.Advance(platform::Milliseconds{600000});
    EXPECT_TRUE(Drive().IsTrayOpen());
}

TEST_F(EmulatedDriveTest, PreventedRemovalRefusesEject) {
    ASSERT_TRUE(NoData(Drive(), kPrevent).IsGood());
    // The refusal leaves the tray shut, and the drive goes on refusing until removal is allowed
    // again.
    EXPECT_EQ(SenseText(NoData(Drive(), kEject)), "05/53/02");
    EXPECT_FALSE(Drive().IsTrayOpen());
    ASSERT_TRUE(NoData(Drive(), kAllow).IsGood());
    EXPECT_TRUE(NoData(Drive(), kEject).IsGood());
    EXPECT_TRUE(Drive().IsTrayOpen());
    // Closing the tray again counts as a medium change.
    ASSERT_TRUE(NoData(Drive(), kLoad).IsGood());
    EXPECT_EQ(SenseText(NoData(Drive(), kTestUnitReady)), "06/28/00");
    EXPECT_TRUE(NoData(Drive(), kTestUnitReady).IsGood());
}

TEST_F(EmulatedDriveTest, InspectionStateIsStored) {
    ASSERT_TRUE(Out(Drive(), kQueryWrite, Page({0x91, 0x60, 1})).IsGood());
    // Byte 2 of the 0x60 request is kept as the state. Only 1 and 2 are accepted in this test; 3
    // is rejected, as is a request that does not begin with 0x91.
    EXPECT_EQ(Drive().InspectionState(), 1);
    ASSERT_TRUE(Out(Drive(), kQueryWrite, Page({0x91, 0x60, 2})).IsGood());
    EXPECT_EQ(Drive().InspectionState(), 2);
    EXPECT_EQ(SenseText(Out(Drive(), kQueryWrite, Page({0x91, 0x60, 3}))), "05/26/00");
    EXPECT_EQ(SenseText(Out(Drive(), kQueryWrite, Page({0x92, 0x40}))), "05/26/00");
    // The medium type query still answers afterwards.
    ASSERT_TRUE(Out(Drive(), kQueryWrite, Page({0x91, 0x40})).IsGood());
    EXPECT_TRUE(In(Drive(), kQueryRead, 32).Good());
}

// --- Overrides ----------------------------------------------------------------------------------

TEST_F(EmulatedDriveTest, ByteOverridePatchesReplyButNotTheDrive) {
    emu::S_REPLY_OVERRIDE patch;
    // A prefix is enough to match, so the override catches each settings read whatever length it
    // asks for.
    patch.cdbPrefix = {0x3C, 0x01, 0xF4};
    patch.bytes = {{23, 1}, {41, 2}, {300, 9}};  // 300 lies outside the reply: ignored
    Drive().AddOverride(patch);
    const emu::SettingsBlock block = Settings();
    EXPECT_EQ(block[23], 1);
    EXPECT_EQ(block[41], 2);
    // CurrentSettings looks at the drive directly and not through a reply, so it shows the value
    // beneath the patch.
    EXPECT_EQ(Drive().CurrentSettings()[23], 0);
}

TEST_F(EmulatedDriveTest, FailureOverrideAppliesTheGivenNumberOfTimesWithoutSideEffects) {
    emu::S_REPLY_OVERRIDE failure;
    failure.cdbPrefix = {0x51};
    failure.sense = emu::S_SENSE_CODE{0x02, 0x04, 0x01};
    // Two failures are queued for this prefix, so the third matching command gets the drive's own
    // answer.
    failure.times = 2;
    Drive().AddOverride(failure);
    emu::S_REPLY_OVERRIDE pageFailure;
    pageFailure.cdbPrefix = {0x3B, 0x01, 0xFA};
    pageFailure.sense = emu::S_SENSE_CODE{0x04, 0x08, 0x01};
    pageFailure.times = 1;
    Drive().AddOverride(pageFailure);

    // Calls Execute directly with a filled buffer, because the test has to see that a failure
    // leaves the contents alone.
    std::vector<std::uint8_t> buffer(34, 0xEE);
    EXPECT_EQ(SenseText(Drive().Execute(kDiscInformation, platform::SCSI_IOCTL_DATA_IN, buffer)),
              "02/04/01");
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(34, 0xEE));  // a failure writes no data
    EXPECT_EQ(SenseText(In(Drive(), kDiscInformation, 34).outcome), "02/04/01");
    EXPECT_TRUE(In(Drive(), kDiscInformation, 34).Good());

    EXPECT_EQ(SenseText(Out(Drive(), kWritePage, Page({0x0C, 0, 1}))), "04/08/01");
    // The failed page must not have been applied. The override is then used up, and sending the
    // same page again takes effect.
    EXPECT_EQ(Settings()[24], 0);
    EXPECT_TRUE(Out(Drive(), kWritePage, Page({0x0C, 0, 1})).IsGood());
    EXPECT_EQ(Settings()[24], 1);
}

TEST_F(EmulatedDriveTest, DataAndRefuseOverrides) {
    // The reply override has no count and keeps answering until ClearOverrides, while the refusal
    // applies once. Only the four given bytes are written, so the rest of an 8-byte buffer keeps
    // its 0xEE.
    Drive().AddOverride(emu::ReplyWith({0x3C, 0x02, 0xE0}, {1, 2, 3, 4}));
    Drive().AddOverride(emu::RefuseCommand({0x12}, 1));

    const S_REPLY reply = In(Drive(), MakeCdb({0x3C, 0x02, 0xE0, 0, 0, 0, 0, 0, 0x20}), 8, 0xEE);
    EXPECT_TRUE(reply.Good());
    EXPECT_EQ(reply.data, (std::vector<std::uint8_t>{1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(SenseText(In(Drive(), kInquiry, 254).outcome), "refused");
    EXPECT_TRUE(In(Drive(), kInquiry, 254).Good());
    Drive().ClearOverrides();
    // The drive's own answer again: no calibration block was sent before the read.
    EXPECT_EQ(SenseText(In(Drive(), MakeCdb({0x3C, 0x02, 0xE0, 0, 0, 0, 0, 0, 0x20}), 8).outcome),
              "05/2C/00");
}

// --- Transfers and unsupported requests ---------------------------------------------------------

TEST_F(EmulatedDriveTest, ShortSpansAreNeverOverrun) {
    // The disc structure cases with media type 1 need a BD in the drive, which this second drive
    // provides; the other cases use the fixture's own.
    emu::S_EMULATED_DRIVE_PROFILE bd = emu::BuiltInProfile().drives[1];
    bd.savedSettingsFile.clear();
    bd.timing.mode = emu::ETimingMode::Instant;
    CEmulatedDrive bdDrive(bd);
    bdDrive.ClearPendingAttention();
    // Selects the type query for the 0xE1 case. It is sent once and has to stay valid for all five
    // buffer sizes.
    ASSERT_TRUE(Out(Drive(), kQueryWrite, Page({0x91, 0x40})).IsGood());

    struct S_CASE {
        CEmulatedDrive* drive;
        platform::Cdb cdb;
    };
    // Allocation lengths such as 0xFFFF are far larger than the spans, so the size of the span has
    // to limit what is copied.
    const std::vector<S_CASE> cases = {
        {&Drive(), MakeCdb({0x12, 0, 0, 0xFF, 0xFF})},
        {&Drive(), MakeCdb({0x12, 0x01, 0x80, 0xFF, 0xFF})},
        {&Drive(), MakeCdb({0x03, 0, 0, 0, 0xFF})},
        {&Drive(), MakeCdb({0x3C, 0x02, 0xF1, 0, 0, 0, 0xFF, 0xFF, 0xFF})},
        {&Drive(), MakeCdb({0x3C, 0x01, 0xF4, 0, 0, 0, 0xFF, 0xFF, 0xFF})},
        {&Drive(), MakeCdb({0x3C, 0x02, 0xF5, 0, 0, 0, 0xFF, 0xFF, 0xFF})},
        {&Drive(), MakeCdb({0x3C, 0x02, 0xE1, 0, 0, 0, 0, 0, 0x20})},
        {&Drive(), MakeCdb({0x25})},
        {&Drive(), MakeCdb({0x51, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF})},
        {&Drive(), MakeCdb({0x52, 0x01, 0, 0, 0, 1, 0, 0xFF, 0xFF})},
        {&Drive(), MakeCdb({0x43, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF})},
        {&Drive(), MakeCdb({0x43, 0x02, 0x01, 0, 0, 0, 0, 0xFF, 0xFF})},
        {&Drive(), MakeCdb({0x46, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF})},
        {&bdDrive, MakeCdb({0xAD, 0x01, 0, 0, 0, 0, 0, 0x00, 0xFF, 0xFF})},
        {&bdDrive, MakeCdb({0xAD, 0x01, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF})},
    };
    for (const S_CASE& test : cases) {
        // The sizes include an empty buffer and several that cut a reply off midway. A short
        // buffer is no error: the command must still succeed.
        for (std::size_t size : {0u, 1u, 5u, 17u, 33u}) {
            SCOPED_TRACE(testing::Message() << "opcode " << int(test.cdb[0]) << " size " << size);
            // The 16 extra bytes lie behind the span given to the drive and reveal a write past
            // its end.
            std::vector<std::uint8_t> buffer(size + 16, 0xEE);
            const platform::ScsiOutcome outcome = test.drive->Execute(
                test.cdb, platform::SCSI_IOCTL_DATA_IN, std::span(buffer).first(size));
            EXPECT_TRUE(outcome.IsGood()) << SenseText(outcome);
            EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + size, buffer.end()),
                      std::vector<std::uint8_t>(16, 0xEE));
        }
    }
    // A short allocation length limits the reply within a larger buffer as well.
    const S_REPLY reply = In(Drive(), MakeCdb({0x12, 0, 0, 0, 5}), 64, 0xEE);
    // Byte 4 still says 91 although only five bytes were delivered. The reply is cut, but the
    // length it reports is that of the full reply.
    EXPECT_EQ(reply.data[4], 91);
    EXPECT_EQ(reply.data[5], 0xEE);
}

TEST_F(EmulatedDriveTest, TransferFaultsAreReported) {
    // The three faults below end differently: a wrong direction is refused without sense, too
    // little data gives 05/1A/00, and a length of 0x0200 = 512 gives 05/24/00.
    std::vector<std::uint8_t> buffer(256, 0xEE);
    // Data-in command sent as data-out: refused, buffer untouched.
    EXPECT_EQ(SenseText(Drive().Execute(kReadSettings, platform::SCSI_IOCTL_DATA_OUT, buffer)),
              "refused");
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(256, 0xEE));
    // Fewer bytes sent than the parameter list length announces.
    EXPECT_EQ(SenseText(Out(Drive(), kWritePage, std::vector<std::uint8_t>(10, 0))), "05/1A/00");
    // More than the page buffer holds.
    EXPECT_EQ(SenseText(Out(Drive(), MakeCdb({0x3B, 0x01, 0xFA, 0, 0, 0, 0, 0x02, 0x00}),
                            std::vector<std::uint8_t>(512, 0))),
              "05/24/00");
}

TEST_F(EmulatedDriveTest, UnsupportedRequestsGetIllegalRequest) {
    // An unknown opcode gives 05/20/00. The requests after it use known opcodes with a field the
    // drive does not accept, and those give 05/24/00.
    EXPECT_EQ(SenseText(In(Drive(), MakeCdb({0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 0xFF}), 255).outcome),
              "05/20/00");
    EXPECT_EQ(SenseText(In(Drive(), MakeCdb({0x3C, 0x02, 0x99, 0, 0, 0, 0, 0, 0x20}), 32).outcome),
              "05/24/00");
    EXPECT_EQ(SenseText(In(Drive(), MakeCdb({0x3C, 0x02, 0xF4, 0, 0, 0, 0, 1, 0}), 256).outcome),
              "05/24/00");  // the settings block is read with mode 1
    EXPECT_EQ(SenseText(In(Drive(), MakeCdb({0x3C, 0x01, 0xF4, 0, 0, 1, 0, 1, 0}), 256).outcome),
              "05/24/00");  // buffer offset
    EXPECT_EQ(SenseText(In(Drive(), MakeCdb({0x12, 0, 0x80, 0, 0xFE}), 254).outcome),
              "05/24/00");  // page code without EVPD
}

TEST_F(EmulatedDriveTest, DetachedDriveRefusesCommands) {
    Drive().SetAttached(false);
    // A detached drive refuses the command and returns no sense, so the caller gets no reason from
    // the drive itself.
    EXPECT_EQ(SenseText(In(Drive(), kInquiry, 254).outcome), "refused");
    Drive().SetAttached(true);
    // INQUIRY passes over a pending attention, so this success does not show whether attaching the
    // drive raises one.
    EXPECT_TRUE(In(Drive(), kInquiry, 254).Good());
}

}  // namespace

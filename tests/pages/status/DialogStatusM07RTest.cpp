// SPDX-License-Identifier: GPL-3.0-or-later
// The status page logic on in-memory controls against the emulated drives.
#include "pages/status/DialogStatusM07R.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "StatusTestSupport.h"
#include "platform/ui/MemoryDialogControls.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/strings/StringTable.h"

namespace {

using status_test::CStatusDrives;

constexpr int kCounterGroup[] = {1069, 1070, 1022, 1065, 1046, 1080, 1013};
constexpr int kDiscTexts[] = {1071, 1075, 1085, 1086, 1072, 1078, 1073, 1076, 1074, 1077, 1087};

platform::Cdb Cdb(std::initializer_list<std::uint8_t> bytes) {
    return MakeCdb(bytes);
}

class DialogStatusM07RTest : public ::testing::Test {
protected:
    // Records what the page asks of its window; a redrawn indicator shows the page's level.
    class CRecordingHost final : public pages::IPageHost {
    public:
        explicit CRecordingHost(DialogStatusM07RTest& test) : m_test(test) {}
        void SetTimer(int id, int ms) override { m_test.m_timers.emplace_back(id, ms); }
        void AddToolTip(int id, std::string_view text) override {
            m_test.m_toolTips[id] = std::string(text);
        }
        void SetToolTipMaxWidth(int pixels) override { m_test.m_nToolTipWidth = pixels; }
        void RedrawControl(int id) override {
            EXPECT_EQ(id, IDC_STATUS_INDICATOR);
            m_test.m_redraws.push_back(m_test.m_pPage->GetIndicatorLevel());
        }

    private:
        DialogStatusM07RTest& m_test;
    };

    // Builds the page and runs its initialisation; the commands sent so far are forgotten.
    CDialogStatusM07R& InitPage() {
        m_pPage = std::make_unique<CDialogStatusM07R>(m_controls, m_prompt,
                                                      m_drives.SelectedDrive(), m_host);
        m_controls.SetCommandHandler(
            [this](int id, int notification) { m_pPage->OnCommand(id, notification); });
        m_pPage->OnInitDialog();
        m_drives.Sent().clear();
        return *m_pPage;
    }
    // One tick of the page's timer with the Status tab current.
    void ActiveTick() {
        g_bStatusPageActive = true;
        m_pPage->OnTimer(0);
    }
    std::map<int, std::string> AllTexts() const {
        std::map<int, std::string> texts;
        for (const auto& control : m_controls.GetTemplate().controls) {
            texts[control.id] = m_controls.GetText(control.id);
        }
        return texts;
    }
    std::vector<platform::Cdb> SentCdbs() {
        std::vector<platform::Cdb> cdbs;
        for (const auto& sent : m_drives.Sent()) {
            cdbs.push_back(sent.cdb);
        }
        return cdbs;
    }
    std::size_t CountSent(std::initializer_list<std::uint8_t> prefix) {
        std::size_t count = 0;
        for (const auto& sent : m_drives.Sent()) {
            count += std::equal(prefix.begin(), prefix.end(), sent.cdb.begin());
        }
        return count;
    }

    CStatusDrives m_drives;
    ui::CMemoryDialogControls m_controls{*resources::FindDialogTemplate(IDD_STATUS)};
    ui::CScriptedPrompt m_prompt;
    CRecordingHost m_host{*this};
    std::unique_ptr<CDialogStatusM07R> m_pPage;

    std::vector<std::pair<int, int>> m_timers;
    std::map<int, std::string> m_toolTips;
    int m_nToolTipWidth = -1;
    std::vector<std::uint8_t> m_redraws;
};

TEST_F(DialogStatusM07RTest, InitialisationBlanksTextsStartsTimerAndAddsToolTips) {
    m_pPage =
        std::make_unique<CDialogStatusM07R>(m_controls, m_prompt, m_drives.SelectedDrive(), m_host);
    EXPECT_EQ(g_pStatusPage, m_pPage.get());
    m_pPage->OnInitDialog();

    for (int id : {1065, 1071, 1075, 1074, 1077, 1072, 1078, 1073, 1076, 1085, 1086, 1087}) {
        EXPECT_EQ(m_controls.GetText(id), " ") << id;
    }
    EXPECT_EQ(m_timers, (std::vector<std::pair<int, int>>{{0, 1000}}));
    EXPECT_EQ(m_toolTips, (std::map<int, std::string>{{1022, resources::LoadString(220)},
                                                      {1046, resources::LoadString(222)},
                                                      {1080, resources::LoadString(223)},
                                                      {1013, resources::LoadString(224)}}));
    EXPECT_EQ(m_nToolTipWidth, 400);
    // Drive D supports Real Time Ambrisa: the counter group shows.
    for (int id : kCounterGroup) {
        EXPECT_TRUE(m_controls.IsShown(id)) << id;
    }
    EXPECT_EQ(m_controls.GetText(1079), "Error Indicator");
    EXPECT_EQ(m_pPage->GetIndicatorLevel(), 0);
    // Only the settings block was read; Esc is swallowed.
    EXPECT_EQ(SentCdbs(), (std::vector<platform::Cdb>{Cdb({0x3C, 0x01, 0xF4, 0, 0, 0, 0, 0x01})}));
    EXPECT_TRUE(m_pPage->OnCancel());

    m_pPage.reset();
    EXPECT_EQ(g_pStatusPage, nullptr);
}

// While another program holds the drive (its CD check, say) a tick sends nothing and changes
// nothing; the next tick after it let go polls again by itself.
TEST_F(DialogStatusM07RTest, ATickWhileAnotherProgramHoldsTheDriveIsSkipped) {
    m_drives.SetCounters('D', 4, 100, 18000);
    InitPage();
    ScsiDevice other;
    ASSERT_TRUE(OpenDrive(other, 'D'));
    auto held = std::make_unique<CDriveClaim>(other, EClaimPurpose::Change);
    ASSERT_TRUE(held->IsHeld());
    const auto before = AllTexts();
    m_drives.Sent().clear();
    ActiveTick();
    EXPECT_TRUE(m_drives.Sent().empty());
    EXPECT_EQ(AllTexts(), before);
    EXPECT_EQ(m_pPage->GetIndicatorLevel(), 0);

    held.reset();
    ActiveTick();
    EXPECT_FALSE(m_drives.Sent().empty());
    EXPECT_EQ(m_pPage->GetIndicatorLevel(), 8);
}

// A drive that reports a long write in progress (a disc writer at work) gets no more of the
// poll's commands in that tick.
TEST_F(DialogStatusM07RTest, ALongWriteInProgressEndsTheTick) {
    InitPage();
    m_drives.Drive('D').AddOverride(
        emu::FailWith({0x3C, 0x01, 0xF4}, emu::S_SENSE_CODE{0x02, 0x04, 0x08}, 1));
    m_drives.Sent().clear();
    ActiveTick();
    EXPECT_EQ(m_drives.Sent().size(), 1u);
    m_drives.Sent().clear();
    ActiveTick();
    EXPECT_GT(m_drives.Sent().size(), 1u);
}

TEST_F(DialogStatusM07RTest, PollsOnlyWhileTheStatusTabIsCurrent) {
    m_drives.SetCounters('D', 4, 100, 18000);
    InitPage();
    const auto before = AllTexts();
    for (int tick = 0; tick < 5; ++tick) {
        m_pPage->OnTimer(tick);  // the tab was never selected
    }
    EXPECT_TRUE(m_drives.Sent().empty());
    EXPECT_EQ(AllTexts(), before);
    EXPECT_TRUE(m_redraws.empty());
    EXPECT_EQ(m_pPage->GetIndicatorLevel(), 0);

    ActiveTick();
    EXPECT_FALSE(m_drives.Sent().empty());
    EXPECT_EQ(m_pPage->GetIndicatorLevel(), 8);

    g_bStatusPageActive = false;  // another tab was selected
    m_drives.Sent().clear();
    m_pPage->OnTimer(0);
    EXPECT_TRUE(m_drives.Sent().empty());
}

TEST_F(DialogStatusM07RTest, DriveWithoutRealTimeFeatureHidesCountersAndStillRefreshesDisc) {
    m_drives.SelectedDrive().Select('E');
    InitPage();
    for (int id : kCounterGroup) {
        EXPECT_FALSE(m_controls.IsShown(id)) << id;
    }
    EXPECT_EQ(m_controls.GetText(1079), "Does not support Real Time Ambrisa.");

    ActiveTick();
    EXPECT_EQ(CountSent({0x3C, 0x02, 0xF5}), 0u);  // no counters read
    EXPECT_TRUE(m_redraws.empty());
    EXPECT_EQ(m_controls.GetText(1065), " ");
    EXPECT_EQ(m_controls.GetText(1075), "BD-R Single");

    // The next tick shows the next disc.
    m_drives.Insert('E', emu::MakeDisc(emu::EMediaKind::DvdPlusRw));
    ActiveTick();
    EXPECT_EQ(m_controls.GetText(1075), "DVD+RW");

    // Back on D after a drive change: the group shows at once, the texts wait for a tick.
    m_drives.SelectedDrive().Select('D');
    m_pPage->RefreshAmbrisaSupport();
    for (int id : kCounterGroup) {
        EXPECT_TRUE(m_controls.IsShown(id)) << id;
    }
    EXPECT_EQ(m_controls.GetText(1079), "Error Indicator");
    EXPECT_EQ(m_controls.GetText(1075), "DVD+RW");

    // A settings block that cannot be read counts as no support.
    m_drives.Drive('D').AddOverride(emu::FailWith({0x3C, 0x01, 0xF4}, {0x02, 0x3A, 0x00}));
    m_pPage->RefreshAmbrisaSupport();
    for (int id : kCounterGroup) {
        EXPECT_FALSE(m_controls.IsShown(id)) << id;
    }
    m_drives.Sent().clear();
    ActiveTick();
    EXPECT_EQ(CountSent({0x3C, 0x02, 0xF5}), 0u);
}

TEST_F(DialogStatusM07RTest, CountersGiveLevelWordCountAndTimeCode) {
    struct Case {
        std::uint32_t errors, transferred, lastAddress;
        bool failRead;
        int level;
        const char* word;
        const char* count;
        const char* time;
    } cases[] = {
        {0, 0, 0, false, 0, "Perfect", "0", "00:00:00"},
        {1, 10000, 18000, false, 1, "Better", "10000", "04:00:00"},
        {1, 8000, 1152000, false, 2, "Good", "8000", "00:00:00"},
        {1, 4000, 76, false, 3, "Not Good", "4000", "00:01:01"},
        {1, 376, 4500 * 255 + 75 * 59 + 74, false, 6, "Bad", "376", "255:59:74"},
        {4, 100, 0, false, 8, "Fatal", "100", "00:00:00"},
        // A failed counter read reads as zeros, whatever was shown before.
        {4, 100, 18000, true, 0, "Perfect", "0", "00:00:00"},
        // The count is an unsigned 32-bit field.
        {0, 0x80000000u, 0, false, 0, "Perfect", "2147483648", "00:00:00"},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0, false, 8, "Fatal", "4294967295", "00:00:00"},
    };
    InitPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.errors) + "/" + std::to_string(c.transferred));
        m_drives.SetCounters('D', c.errors, c.transferred, c.lastAddress);
        m_drives.Drive('D').ClearOverrides();
        if (c.failRead) {
            m_drives.Drive('D').AddOverride(emu::FailWith({0x3C, 0x02, 0xF5}, {0x05, 0x24, 0}));
        }
        m_redraws.clear();
        ActiveTick();
        EXPECT_EQ(m_pPage->GetIndicatorLevel(), c.level);
        EXPECT_EQ(m_redraws, std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.level)});
        EXPECT_EQ(m_controls.GetText(1065), c.word);
        EXPECT_EQ(m_controls.GetText(1046), c.count);
        EXPECT_EQ(m_controls.GetText(1080), c.time);
        const ui::S_COLOR wordColor = c.level == 8 ? ui::S_COLOR{255, 0, 0} : ui::S_COLOR{};
        EXPECT_EQ(m_pPage->OnControlTextColor(1065), wordColor);
        EXPECT_EQ(m_pPage->OnControlTextColor(1046), ui::S_COLOR{});
        EXPECT_EQ(m_pPage->OnControlTextColor(1079), ui::S_COLOR{});
    }
}

TEST_F(DialogStatusM07RTest, DiscRowsOfARecordableBd) {
    m_drives.Insert('D', m_drives.RecordedBdR());
    InitPage();
    // When the speed-limit state is read, the five rows are already written.
    std::map<int, std::string> atSpeedLimitRead;
    platform::SetScsiObserver([&](const platform::ScsiAttempt& attempt) {
        if (attempt.cdb[0] == 0x3C && attempt.cdb[2] == 0xF4) {
            atSpeedLimitRead = AllTexts();
        }
    });
    m_drives.SelectedDrive().Select('D');  // a drive reports to the observer it was opened with
    ActiveTick();

    const std::map<int, std::string> rows = {
        {1071, "Disc Type"},
        {1075, "BD-R Single"},
        {1085, "MID"},
        {1086, "HALVRNR01"},
        {1072, resources::LoadString(177)},
        {1078, "1"},
        {1073, "Number of track"},
        {1076, "1"},
        {1074, "Disc Status"},
        {1077, "Finalized Disc"},
    };
    for (const auto& [id, text] : rows) {
        EXPECT_EQ(atSpeedLimitRead[id], text) << id;
        EXPECT_EQ(m_controls.GetText(id), text) << id;
    }
    EXPECT_EQ(m_controls.GetText(1087), " ");
}

// The medium identifier is drive bytes: control bytes and bytes above 0x7F show escaped.
TEST_F(DialogStatusM07RTest, MediumIdentifierWithControlBytesShowsThemEscaped) {
    m_drives.Insert('D', m_drives.RecordedBdR());
    m_drives.Drive('D').AddOverride(
        emu::PatchReply({0xAD, 0x01}, {{104, 0x1B}, {105, 0x07}, {106, 0x0A}, {107, 0xFF}}));
    InitPage();
    ActiveTick();
    EXPECT_EQ(m_controls.GetText(1086), "\\x1B\\x07\\x0A\\xFFRNR01");
}

TEST_F(DialogStatusM07RTest, SpeedLimitNoticeOnlyForStateOne) {
    InitPage();
    for (const auto& [state, text] :
         {std::pair{1, resources::LoadString(240)}, std::pair{2, std::string(" ")},
          std::pair{0, std::string(" ")}, std::pair{1, resources::LoadString(240)}}) {
        m_drives.Drive('D').SetSettingsByte(wire::kSettingSpeedLimit, state);
        ActiveTick();
        EXPECT_EQ(m_controls.GetText(1087), text) << state;
    }
    EXPECT_EQ(resources::LoadString(240),
              "The disc or temp, the drive limits the read/write speed.");
}

TEST_F(DialogStatusM07RTest, TrackCountOfMinusOneShowsAsUnsigned) {
    // First track 2, last track 0: 0 - 2 + 1.
    m_drives.Drive('D').AddOverride(emu::PatchReply({0x51}, {{3, 2}, {6, 0}, {11, 0}}));
    InitPage();
    ActiveTick();
    EXPECT_EQ(m_controls.GetText(1076), "65535");
}

TEST_F(DialogStatusM07RTest, NoDiscShowsTheNoticeAndBlanksTheOtherRows) {
    m_drives.Drive('D').SetSettingsByte(wire::kSettingSpeedLimit, 1);
    InitPage();
    ActiveTick();
    ASSERT_EQ(m_controls.GetText(1071), "Disc Type");
    ASSERT_EQ(m_controls.GetText(1087), resources::LoadString(240));

    m_drives.Drive('D').RemoveDisc();
    m_drives.Sent().clear();
    ActiveTick();
    EXPECT_EQ(m_controls.GetText(1071), "No disc is found.");
    for (int id : kDiscTexts) {
        if (id != 1071) {
            EXPECT_EQ(m_controls.GetText(id), " ") << id;
        }
    }
    // Without a disc the poll ends after the ready-wait.
    EXPECT_EQ(CountSent({0x3C, 0x02, 0xE1}), 0u);
    EXPECT_EQ(CountSent({0x3C, 0x01, 0xF4}), 1u);
}

// An eject, then an insert while the page polls: the next tick shows that there is no disc,
// and the new disc shows within two ticks (its unit attention is passed by, as always).
TEST_F(DialogStatusM07RTest, ChangedDiscShowsWithinTwoTicks) {
    InitPage();
    ActiveTick();
    ASSERT_EQ(m_controls.GetText(1075), "CD-ROM");
    m_drives.Drive('D').RemoveDisc();
    ActiveTick();
    EXPECT_EQ(m_controls.GetText(1071), "No disc is found.");
    ASSERT_TRUE(m_drives.Drive('D').InsertDisc(m_drives.RecordedBdR()));  // 28/00 pending
    ActiveTick();
    ActiveTick();
    EXPECT_EQ(m_controls.GetText(1071), "Disc Type");
    EXPECT_EQ(m_controls.GetText(1075), "BD-R Single");
}

// A drive that is away (here from before the page could ask whether it has Real Time Ambrisa):
// the page shows no disc and sends nothing while it looks for the drive once a tick; the first
// tick after its return shows its disc again, and its counters.
TEST_F(DialogStatusM07RTest, DriveThatLeavesShowsItsDiscAgainOnceBack) {
    emu::CEmulatedDrive& drive = m_drives.Drive('D');
    drive.SetAttached(false);
    InitPage();
    for (int id : kCounterGroup) {
        EXPECT_FALSE(m_controls.IsShown(id)) << id;
    }
    for (int tick = 0; tick < 3; ++tick) {
        m_drives.Clock().Advance(std::chrono::milliseconds(kStatusTimerPeriodMs));
        ActiveTick();
    }
    EXPECT_EQ(m_controls.GetText(1071), "No disc is found.");
    EXPECT_TRUE(m_drives.Sent().empty());

    drive.SetAttached(true);
    drive.ClearPendingAttention();
    m_drives.Clock().Advance(std::chrono::milliseconds(kStatusTimerPeriodMs));
    ActiveTick();
    EXPECT_EQ(m_controls.GetText(1071), "Disc Type");
    EXPECT_EQ(m_controls.GetText(1075), "CD-ROM");
    for (int id : kCounterGroup) {
        EXPECT_TRUE(m_controls.IsShown(id)) << id;
    }
}

TEST_F(DialogStatusM07RTest, OneTickSendsFourteenCommandsForARecordableBd) {
    m_drives.Insert('D', m_drives.RecordedBdR());
    InitPage();
    ActiveTick();
    const platform::Cdb settings = Cdb({0x3C, 0x01, 0xF4, 0, 0, 0, 0, 0x01, 0x00});
    const platform::Cdb discInformation = Cdb({0x51, 0, 0, 0, 0, 0, 0, 0, 0x22});
    const platform::Cdb queryWrite = Cdb({0x3B, 0x02, 0xE1, 0, 0, 0, 0, 0, 0x20});
    const platform::Cdb queryRead = Cdb({0x3C, 0x02, 0xE1, 0, 0, 0, 0, 0, 0x20});
    const std::vector<platform::Cdb> expected = {
        settings,
        Cdb({0x3C, 0x02, 0xF5, 0, 0, 0, 0, 0, 0x20}),
        discInformation,
        queryWrite,
        queryRead,
        Cdb({0xAD, 0x01, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x08}),
        discInformation,
        discInformation,
        discInformation,
        discInformation,
        queryWrite,
        queryRead,
        Cdb({0xAD, 0x01, 0, 0, 0, 0, 0, 0x00, 0x01, 0x00}),
        settings,
    };
    EXPECT_EQ(SentCdbs(), expected);
}

TEST_F(DialogStatusM07RTest, ClearSendsTheZeroLengthWriteAndShowsTheResultOnTheNextTick) {
    m_drives.SetCounters('D', 4, 100, 18000);
    InitPage();
    ActiveTick();
    ASSERT_EQ(m_controls.GetText(1065), "Fatal");
    const auto before = AllTexts();
    m_drives.Sent().clear();
    m_redraws.clear();

    ASSERT_TRUE(m_controls.Click(1013));
    ASSERT_EQ(m_drives.Sent().size(), 1u);
    EXPECT_EQ(m_drives.Sent()[0].cdb, Cdb({0x3B, 0x02, 0xF5}));
    EXPECT_EQ(m_drives.Sent()[0].direction, platform::SCSI_IOCTL_DATA_OUT);
    EXPECT_EQ(m_drives.Sent()[0].length, 0u);
    EXPECT_EQ(m_drives.Drive('D').Counters(), emu::S_AMBRISA_COUNTERS{});
    EXPECT_EQ(AllTexts(), before);
    EXPECT_EQ(m_pPage->GetIndicatorLevel(), 8);
    EXPECT_TRUE(m_redraws.empty());

    ActiveTick();
    EXPECT_EQ(m_pPage->GetIndicatorLevel(), 0);
    EXPECT_EQ(m_controls.GetText(1065), "Perfect");
    EXPECT_EQ(m_controls.GetText(1046), "0");
    EXPECT_EQ(m_controls.GetText(1080), "00:00:00");
    EXPECT_EQ(m_pPage->OnControlTextColor(1065), ui::S_COLOR{});
}

// Around the changes of the word and its colour: 5 and 6 are two words, 7 and 8 two colours.
TEST_F(DialogStatusM07RTest, QualityWordTurnsRedOnlyAtTheHighestLevel) {
    struct Case {
        std::uint32_t errors, transferred;
        int level;
        const char* word;
        bool red;
    } cases[] = {
        {1, 866, 4, "Not Good", false}, {1, 377, 5, "Not Good", false}, {1, 376, 6, "Bad", false},
        {1, 32, 7, "Bad", false},       {1, 31, 8, "Fatal", true},      {1, 33, 7, "Bad", false},
    };
    InitPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.errors) + "/" + std::to_string(c.transferred));
        m_drives.SetCounters('D', c.errors, c.transferred, 0);
        m_redraws.clear();
        ActiveTick();
        EXPECT_EQ(m_pPage->GetIndicatorLevel(), c.level);
        EXPECT_EQ(m_redraws, std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.level)});
        EXPECT_EQ(m_controls.GetText(1065), c.word);
        const ui::S_COLOR wordColor = c.red ? ui::S_COLOR{255, 0, 0} : ui::S_COLOR{};
        EXPECT_EQ(m_pPage->OnControlTextColor(1065), wordColor);
    }
}

// Sessions and tracks are two rows of their own, each from its own bytes (low and high).
TEST_F(DialogStatusM07RTest, SessionAndTrackRowsComeFromTheirOwnBytes) {
    struct Case {
        std::vector<emu::S_BYTE_PATCH> patch;
        const char* sessions;
        const char* tracks;
    };
    const Case cases[] = {
        {{{3, 1}, {4, 2}, {9, 0}, {6, 5}, {11, 0}}, "2", "5"},
        {{{3, 1}, {4, 3}, {9, 1}, {6, 7}, {11, 0}}, "259", "7"},
        {{{3, 2}, {4, 1}, {9, 0}, {6, 4}, {11, 1}}, "1", "259"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sessions) + " / " + c.tracks);
        m_drives.Drive('D').ClearOverrides();
        m_drives.Drive('D').AddOverride(emu::PatchReply({0x51}, c.patch));
        InitPage();
        ActiveTick();
        EXPECT_EQ(m_controls.GetText(1072), resources::LoadString(177));
        EXPECT_EQ(m_controls.GetText(1078), c.sessions);
        EXPECT_EQ(m_controls.GetText(1073), resources::LoadString(178));
        EXPECT_EQ(m_controls.GetText(1076), c.tracks);
    }
}

}  // namespace

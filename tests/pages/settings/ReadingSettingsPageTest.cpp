// SPDX-License-Identifier: GPL-3.0-or-later
// " Setting2 ": the reading mode and Ambrisa page against the emulated drive.
#include "pages/settings/DialogSetting2M07R.h"

#include "SettingsPageFixture.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/strings/StringTable.h"

namespace {

using namespace settings_test;
using ui::PromptAnswer;

using ReadingPage = CMemoryPage<CDialogSetting2M07R>;

// Tests the logic of the reading settings page without any window. Each test puts bytes into the
// emulated drive, opens the page over in-memory controls, then clicks or chooses as a user would.
// It then checks two results: the controls the page shows, and the ordered list of writes the
// drive received. The fixture's log records every command, so a test has to clear it before the
// action whose writes it compares. Questions are answered by a scripted prompt, whose answer is
// queued before the action that asks.
constexpr int kList = IDC_SETTING2_MODE_LIST;
constexpr int kPersistentQuiet = IDC_SETTING2_PERSISTENT_QUIET;
constexpr int kQuiet = IDC_SETTING2_QUIET;
constexpr int kPerformance = IDC_SETTING2_PERFORMANCE;
constexpr int kOn = IDC_SETTING2_AMBRISA_ON;
constexpr int kPerfect = IDC_SETTING2_PERFECT_MODE;
constexpr int kMaster = IDC_SETTING2_MASTER_MODE;
constexpr int kRealTime = IDC_SETTING2_REAL_TIME;
constexpr int kSave = IDC_SETTING2_SAVE;

// Page 0x01 of Master Mode with the save and Real Time flags.
std::string MasterPage(int save, int realTime) {
    // Gives the seven bytes that DescribeWrite prints for page 0x01, with save in byte 5 and
    // realTime in byte 6: MasterPage(1, 0) is "01 80 01 08 40 01 00". Both arguments must be
    // single digits, since the leading zero of each byte is part of the literal.
    return "01 80 01 08 40 0" + std::to_string(save) + " 0" + std::to_string(realTime);
}

// Adds the reading page to the shared fixture, which has already opened drive D when a test body
// starts.
class ReadingPageTest : public CSettingsPageFixture {
protected:
    // Opens the page on whichever drive is selected at the time, so drive bytes and selection must
    // be set before the call. The page lives on the heap because its logic refers to the controls
    // and prompt beside it and the command handler captures its address; it must not move.
    std::unique_ptr<ReadingPage> Open() {
        auto page = std::make_unique<ReadingPage>(SelectedDrive(), IDD_SETTING2);
        // Drops what initialisation sent, so that a test's log starts with its own action.
        ClearLog();
        return page;
    }
    // Real Time Ambrisa on in the drive (the factory block has it off).
    void RealTimeOn() { SetSettings({{wire::kSettingRealTimeAmbrisa, 1}}); }
};

// Checks the page as it opens on untouched factory bytes: list entries, ticks, visibility and tool
// tips.
TEST_F(ReadingPageTest, InitialisationListsEntriesTipsAndTheDrivesState) {
    auto p = Open();
    const ui::IDialogControls& c = p->controls;
    ASSERT_EQ(c.GetEntryCount(kList), 3);
    EXPECT_EQ(c.GetEntryText(kList, 0), "OFF");
    EXPECT_EQ(c.GetEntryText(kList, 1), "Advanced Quiet Drive Feature");
    EXPECT_EQ(c.GetEntryText(kList, 2), "High speed data read mode");

    // Factory state: Quiet Mode, Master Mode, Real Time Ambrisa supported and off.
    EXPECT_EQ(c.GetSelection(kList), 1);
    // The three buttons belong to list entry 1, so all are shown, and just the one matching the
    // drive's mode is ticked.
    for (int id : {kPersistentQuiet, kQuiet, kPerformance}) {
        EXPECT_TRUE(c.IsShown(id) && c.IsEnabled(id)) << id;
        EXPECT_EQ(c.IsChecked(id), id == kQuiet) << id;
    }
    EXPECT_TRUE(c.IsChecked(kOn));
    EXPECT_TRUE(c.IsChecked(kMaster));
    EXPECT_FALSE(c.IsChecked(kPerfect));
    EXPECT_TRUE(c.IsShown(kRealTime) && c.IsEnabled(kRealTime));
    EXPECT_FALSE(c.IsChecked(kRealTime));
    EXPECT_FALSE(c.IsChecked(kSave));
    EXPECT_TRUE(Writes().empty());

    const std::vector<S_TOOL_TIP> expected = {
        {kPersistentQuiet, resources::LoadString(1003)},
        {kQuiet, resources::LoadString(1004)},
        {kPerformance, resources::LoadString(1005)},
        {kOn, "Switches the \"Ambrisa\" On/Off."},
        {kPerfect, resources::LoadString(135)},
        {kMaster, resources::LoadString(136)},
        {kRealTime, "This feature optimally control not to interrupt the sound while streaming."},
    };
    // Compares the whole vector, so a missing, extra or reordered tip fails as well as a wrong
    // text.
    EXPECT_EQ(p->page.GetToolTips(), expected);
    EXPECT_EQ(p->page.GetToolTipMaxWidth(), 300);
}

// Drive D supports Real Time Ambrisa and drive E does not, so the caption and the visibility of
// the check box change together.
TEST_F(ReadingPageTest, CaptionFollowsTheModelFamily) {
    struct S_CASE {
        char letter;
        const char* caption;
        bool realTimeShown;
    };
    for (const S_CASE& test : {S_CASE{'D', "Ambrisa3+", true}, S_CASE{'E', "Ambrisa4+", false}}) {
        // Selecting comes before Open(), which builds the page on the current selection.
        ASSERT_TRUE(SelectedDrive().Select(test.letter));
        auto p = Open();
        EXPECT_EQ(p->controls.GetText(IDC_SETTING2_AMBRISA_GROUP), test.caption) << test.letter;
        EXPECT_EQ(p->controls.IsShown(kRealTime), test.realTimeShown) << test.letter;
    }
}

TEST_F(ReadingPageTest, FailurePictureWithoutADrive) {
    // Letter 0 leaves no drive selected; the page must still open and settle on fixed defaults
    // instead of drive data.
    SelectedDrive().Select(0);
    auto p = Open();
    const ui::IDialogControls& c = p->controls;
    EXPECT_EQ(c.GetSelection(kList), 0);
    EXPECT_TRUE(c.IsEnabled(kList));
    for (int id : {kPersistentQuiet, kQuiet, kPerformance}) {
        EXPECT_FALSE(c.IsShown(id)) << id;
    }
    EXPECT_FALSE(c.IsChecked(kOn));
    for (int id : {kPerfect, kMaster, kRealTime}) {
        EXPECT_FALSE(c.IsEnabled(id)) << id;
    }
    EXPECT_FALSE(c.IsShown(kRealTime));
    // The caption without a drive is the one drive E gets, not the one of drive D.
    EXPECT_EQ(c.GetText(IDC_SETTING2_AMBRISA_GROUP), "Ambrisa4+");
}

// Ticking the save box is itself enough to send the current state again, with the save flag set in
// both pages.
TEST_F(ReadingPageTest, SaveAloneRewritesThePageWithTheSaveFlag) {
    auto p = Open();
    ASSERT_TRUE(p->controls.Click(kSave));
    // A saved mode takes two speed commands: first a plain one for a different mode, then the
    // wanted mode with 0x40 added. Quiet Mode is 0x82, so 0x82 + 0x40 gives "speed C2" after
    // "speed 81".
    EXPECT_EQ(Writes(), Concat({Page("08 00 00 01"), {"speed 81", "speed C2", MasterPage(1, 0)}}));
    EXPECT_TRUE(p->controls.IsChecked(kSave));  // the page never changes it
    // Looks at the drive's saved block, not the current one, to prove that the mode was stored.
    EXPECT_EQ(Drive().SavedSettings()[wire::kSettingReadingMode], wire::kReadingCodeQuiet);
}

// One click rewrites everything the page controls: the zero block and page 0x08, the speed mode,
// then page 0x01. The expected lists are exact, so both order and count matter.
TEST_F(ReadingPageTest, ClicksWriteTheWholePage) {
    struct S_CASE {
        const char* name;
        int id;
        std::vector<std::string> writes;
    };
    const std::vector<S_CASE> cases = {
        {"Performance", kPerformance,
         Concat({Page("08 00 00 00"), {"speed 81", MasterPage(0, 0)}})},
        {"Persistent Quiet", kPersistentQuiet,
         Concat({Page("08 00 00 00"), {"speed 83", MasterPage(0, 0)}})},
        {"Perfect Mode", kPerfect,
         Concat({Page("08 00 00 00"), {"speed 82", "01 80 01 FE 01 00 00"}})},
        // Unticking " ON" keeps the Real Time flag as 1010 shows it (ticked here).
        {"ON unticked", kOn, Concat({Page("08 00 00 00"), {"speed 82", "01 80 00 00 00 00 01"}})},
    };
    for (const S_CASE& test : cases) {
        // The drive outlives each pass of the loop and keeps what the last case wrote, so every
        // case first restores the same starting bytes.
        RealTimeOn();
        SetSettings({{wire::kSettingReadingMode, wire::kReadingCodeQuiet},
                     {wire::kSettingAmbrisaOn, 1},
                     {wire::kSettingAmbrisaParameter, 0x08}});
        auto p = Open();
        ASSERT_TRUE(p->controls.IsChecked(kRealTime));
        // All cases open with Real Time ticked, but only the "ON" case keeps it. The others clear
        // the byte in the drive and refresh the page, which is why their page 0x01 ends in 00 and
        // that of "ON" ends in 01.
        if (test.id != kOn) {
            SetSettings({{wire::kSettingRealTimeAmbrisa, 0}});
            p->page.RefreshReadingSettings();
            ClearLog();
        }
        ASSERT_TRUE(p->controls.Click(test.id)) << test.name;
        EXPECT_EQ(Writes(), test.writes) << test.name;
    }
}

// Starts with Ambrisa off, where its options are disabled. Ticking "ON" has to pick a mode itself,
// and it picks Perfect Mode even though the factory state is Master Mode.
TEST_F(ReadingPageTest, AmbrisaOnFromOffChoosesPerfectModeAndEnablesItsOptions) {
    SetSettings({{wire::kSettingAmbrisaOn, 0}, {wire::kSettingAmbrisaParameter, 0}});
    auto p = Open();
    ASSERT_FALSE(p->controls.IsEnabled(kPerfect));
    ASSERT_FALSE(p->controls.IsEnabled(kRealTime));
    ASSERT_TRUE(p->controls.Click(kOn));
    EXPECT_EQ(Writes().back(), "01 80 01 FE 01 00 00");
    EXPECT_TRUE(p->controls.IsChecked(kPerfect));
    for (int id : {kPerfect, kMaster, kRealTime}) {
        EXPECT_TRUE(p->controls.IsEnabled(id)) << id;
    }
}

// With the reducer on, the reading mode controls are disabled and a click elsewhere on the page
// must not send the mode.
TEST_F(ReadingPageTest, PeakPowerReducerLeavesTheReadingModeAlone) {
    SetSettings({{wire::kSettingPeakPowerReducer, 1}});
    auto p = Open();
    for (int id : {kList, kPersistentQuiet, kQuiet, kPerformance}) {
        EXPECT_FALSE(p->controls.IsEnabled(id)) << id;
    }
    ASSERT_TRUE(p->controls.Click(kOn));
    // The exact list proves the absence of the zero block, page 0x08 and speed command that the
    // same click sends otherwise. Ambrisa is on in the factory state, so this click switches it
    // off.
    EXPECT_EQ(Writes(), std::vector<std::string>{"01 80 00 00 00 00 00"});
    EXPECT_TRUE(p->prompt.Questions().empty());
}

// Choosing "OFF" or the high speed data read mode while Real Time Ambrisa is on asks 137.
TEST_F(ReadingPageTest, LeavingTheQuietFeatureAsksToDisableRealTimeAmbrisa) {
    struct S_CASE {
        int entry;
        PromptAnswer answer;
        std::vector<std::string> writes;
    };
    // Both OK cases send "speed 80" and a page 0x01 with Real Time cleared; they differ in byte 2
    // of page 0x08, which is 01 for the high speed entry. Cancel must write nothing.
    const std::vector<S_CASE> cases = {
        {0, PromptAnswer::Ok, Concat({Page("08 00 00 00"), {"speed 80", MasterPage(0, 0)}})},
        {2, PromptAnswer::Ok, Concat({Page("08 00 01 00"), {"speed 80", MasterPage(0, 0)}})},
        {0, PromptAnswer::Cancel, {}},
    };
    for (const S_CASE& test : cases) {
        // Restores the quiet mode and the Real Time flag that an earlier OK case has changed in
        // the drive.
        RealTimeOn();
        SetSettings({{wire::kSettingReadingMode, wire::kReadingCodeQuiet},
                     {wire::kSettingHighSpeedDataRead, 0}});
        auto p = Open();
        ASSERT_TRUE(p->controls.IsChecked(kRealTime));
        // The answer has to be waiting before the choice, because the question is asked and
        // answered while Choose() runs.
        p->prompt.QueueAnswer(test.answer);
        ASSERT_TRUE(p->controls.Choose(kList, test.entry));

        // Each Open() brings a new prompt, so the count starts from zero in every case.
        ASSERT_EQ(p->prompt.Questions().size(), 1u);
        const ui::S_PROMPT_QUESTION& question = p->prompt.Questions()[0];
        EXPECT_EQ(question.text, "Disable the Real Time Ambrisa. OK?");
        EXPECT_EQ(question.icon, ui::PromptIcon::Warning);
        EXPECT_TRUE(question.title.empty());  // the application's title
        EXPECT_EQ(Writes(), test.writes) << test.entry;
        if (test.answer == PromptAnswer::Ok) {
            EXPECT_EQ(p->controls.GetSelection(kList), test.entry);
            EXPECT_FALSE(p->controls.IsChecked(kRealTime));
        } else {
            // The controls come back from the drive.
            EXPECT_EQ(p->controls.GetSelection(kList), 1);
            EXPECT_TRUE(p->controls.IsChecked(kRealTime));
            EXPECT_TRUE(p->controls.IsChecked(kQuiet));
        }
    }
}

// Ticking Real Time Ambrisa while the list shows "OFF" or the high speed data read mode asks
// 213; OK brings the Advanced Quiet Drive Feature with Quiet Mode.
TEST_F(ReadingPageTest, RealTimeAmbrisaAsksToEnableTheQuietFeature) {
    struct S_CASE {
        std::uint8_t mode;
        std::uint8_t highSpeed;
        PromptAnswer answer;
        std::vector<std::string> writes;
    };
    // The reverse of the test above: OK moves to "speed 82" and sets byte 6 of page 0x01, and the
    // second case also shows that byte 2 of page 0x08 goes back from 1 to 0.
    const std::vector<S_CASE> cases = {
        {wire::kReadingCodeOff, 0, PromptAnswer::Ok,
         Concat({Page("08 00 00 00"), {"speed 82", MasterPage(0, 1)}})},
        {wire::kReadingCodeOff, 1, PromptAnswer::Ok,
         Concat({Page("08 00 00 00"), {"speed 82", MasterPage(0, 1)}})},
        {wire::kReadingCodeOff, 1, PromptAnswer::Cancel, {}},
    };
    for (const S_CASE& test : cases) {
        SetSettings({{wire::kSettingReadingMode, test.mode},
                     {wire::kSettingHighSpeedDataRead, test.highSpeed},
                     {wire::kSettingRealTimeAmbrisa, 0}});
        auto p = Open();
        // With the mode code off, the high speed flag decides the entry: 1 selects entry 2 and 0
        // selects entry 0.
        ASSERT_EQ(p->controls.GetSelection(kList), test.highSpeed ? 2 : 0);
        p->prompt.QueueAnswer(test.answer);
        ASSERT_TRUE(p->controls.Click(kRealTime));

        ASSERT_EQ(p->prompt.Questions().size(), 1u);
        EXPECT_EQ(p->prompt.Questions()[0].text, "Enable the Advanced Quiet Drive Feature. OK?");
        EXPECT_EQ(Writes(), test.writes);
        if (test.answer == PromptAnswer::Ok) {
            EXPECT_EQ(p->controls.GetSelection(kList), 1);
            EXPECT_TRUE(p->controls.IsChecked(kQuiet));
            EXPECT_TRUE(p->controls.IsChecked(kRealTime));
            EXPECT_EQ(Setting(wire::kSettingRealTimeAmbrisa), 1);
        } else {
            // The one Cancel case starts with the high speed flag set, so the list stays on entry
            // 2 and the tick the click made is taken back.
            EXPECT_EQ(p->controls.GetSelection(kList), 2);
            EXPECT_FALSE(p->controls.IsChecked(kRealTime));
        }
    }
}

// Hidden reading-mode buttons keep their ticks: choosing the feature again applies the one
// ticked last, or Quiet Mode when none is.
TEST_F(ReadingPageTest, HiddenRadioButtonsKeepTheirTicks) {
    SetSettings({{wire::kSettingReadingMode, wire::kReadingCodePerformance}});
    auto p = Open();
    ASSERT_TRUE(p->controls.IsChecked(kPerformance));
    // Real Time Ambrisa is off here, so leaving the feature asks nothing and needs no queued
    // answer.
    ASSERT_TRUE(p->controls.Choose(kList, 0));
    EXPECT_FALSE(p->controls.IsShown(kPerformance));
    EXPECT_TRUE(p->controls.IsChecked(kPerformance));
    ClearLog();
    ASSERT_TRUE(p->controls.Choose(kList, 1));
    // The tick that survived while hidden selects the mode: Performance is "speed 81", not the
    // default 82.
    EXPECT_EQ(SpeedCommands(), std::vector<std::string>{"speed 81"});
    EXPECT_TRUE(p->controls.IsShown(kPerformance) && p->controls.IsChecked(kPerformance));

    // None ticked: the page opens on "OFF".
    SetSettings({{wire::kSettingReadingMode, wire::kReadingCodeOff}});
    // A second page is needed, since the first one still carries its Performance tick.
    auto fresh = Open();
    ASSERT_EQ(fresh->controls.GetSelection(kList), 0);
    ASSERT_TRUE(fresh->controls.Choose(kList, 1));
    EXPECT_EQ(SpeedCommands(), std::vector<std::string>{"speed 82"});
    EXPECT_TRUE(fresh->controls.IsChecked(kQuiet));
}

// The same two-step save as for Quiet Mode, with another mode first: 0x81 + 0x40 gives "speed C1",
// and the plain command before it is 80.
TEST_F(ReadingPageTest, SavedPerformanceModePreselectsFirst) {
    auto p = Open();
    ASSERT_TRUE(p->controls.Click(kSave));
    ClearLog();
    ASSERT_TRUE(p->controls.Click(kPerformance));
    EXPECT_EQ(Writes(), Concat({Page("08 00 00 01"), {"speed 80", "speed C1", MasterPage(1, 0)}}));
    EXPECT_EQ(Drive().SavedSettings()[wire::kSettingReadingMode], wire::kReadingCodePerformance);
}

// The drive's bytes change behind the open page, and a window position change alone must bring the
// controls up to date.
TEST_F(ReadingPageTest, WindowPositionChangesReReadTheDrive) {
    auto p = Open();
    SetSettings({{wire::kSettingAmbrisaParameter, 0xFE}, {wire::kSettingHighSpeedDataRead, 1}});
    p->page.OnWindowPosChanged();
    EXPECT_TRUE(p->controls.IsChecked(kPerfect));
    EXPECT_FALSE(p->controls.IsChecked(kMaster));
    // The high speed flag wins over the stored mode, which is still Quiet Mode: entry 2 is
    // selected and the quiet buttons are hidden.
    EXPECT_EQ(p->controls.GetSelection(kList), 2);
    EXPECT_FALSE(p->controls.IsShown(kQuiet));
    // Commands were sent but none of them is a write, so the refresh only read.
    EXPECT_FALSE(Sent().empty());
    EXPECT_TRUE(Writes().empty());
}

}  // namespace

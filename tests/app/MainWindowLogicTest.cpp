// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's logic on in-memory controls against emulated drives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/HalvernDriveUtilityDlg.h"
#include "app/MemoryMainWindow.h"
#include "cdcheck/model/CdCheckResult.h"
#include "drive/ScsiDevice.h"
#include "pages/settings/DialogSetting2M07R.h"
#include "pages/settings/DialogSettingM07R.h"
#include "pages/status/DialogStatusM07R.h"
#include "platform/locale/Locale.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"
#include "tests/app/AppTestSupport.h"

namespace {

using app::CMemoryMainWindow;
using app_test::CScopedDrives;

// Labels come back in tab order, so one comparison with kFourTabs or kFiveTabs checks the number,
// the order and the exact text of the tabs. A tab control without entries gives an empty vector.
std::vector<std::string> TabLabels(ui::IDialogControls& controls) {
    std::vector<std::string> labels;
    labels.reserve(controls.GetEntryCount(IDC_PAGE_TABS));
    for (int i = 0; i < controls.GetEntryCount(IDC_PAGE_TABS); ++i) {
        labels.push_back(controls.GetEntryText(IDC_PAGE_TABS, i));
    }
    return labels;
}

// There is one flag per page, not per tab: the CD check page keeps its place at index 4 even while
// only four tabs show. The index stays below GetPageCount(), which matters because GetPage()
// returns null when no pages exist.
std::vector<bool> ShownPages(const CHalvernDriveUtilityDlg& dlg) {
    std::vector<bool> shown;
    shown.reserve(dlg.GetPageCount());
    for (int i = 0; i < dlg.GetPageCount(); ++i) {
        shown.push_back(dlg.GetPage(i)->IsShown());
    }
    return shown;
}

// The spaces around each label are part of the text and are compared too. The first four entries
// agree in both lists, so a tab's index equals its page's index whether or not the fifth tab is
// there.
const std::vector<std::string> kFourTabs = {" Setting1 ", " Setting2 ", " Status ", " Utility "};
const std::vector<std::string> kFiveTabs = {" Setting1 ", " Setting2 ", " Status ", " Utility ",
                                            " CD Check "};

// A page that only notes what the main window does with it.
class CRecordingPage final : public app::IMainPage {
public:
    // The backend is held by reference and must outlive the page. The test that uses this class
    // declares its CScopedDrives before the window, so the window is destroyed first.
    CRecordingPage(int index, app_test::CLoggingBackend& backend)
        : m_nIndex(index), m_backend(backend) {}
    // Only a change of state is noted; hiding a hidden page leaves no line. A "show" or "hide"
    // line in the log therefore means that the visible page really changed.
    void Show(bool show) override {
        if (show != m_bShown) {
            m_bShown = show;
            m_backend.Note((show ? "show " : "hide ") + std::to_string(m_nIndex));
        }
    }
    bool IsShown() const override { return m_bShown; }
    pages::CPageLogic* Logic() const override { return nullptr; }
    // Looks at the shared inspection result at the moment of the call, so the log line tells
    // whether the window had already reset that result when it refreshed this page.
    void RefreshForSelectedDrive() override {
        const bool resultKept = !GetInspectionResult().levelB.empty();
        m_backend.Note("refresh " + std::to_string(m_nIndex) +
                       (resultKept ? " (result kept)" : " (result reset)"));
    }

private:
    int m_nIndex;
    app_test::CLoggingBackend& m_backend;
    bool m_bShown = false;
};

class MainWindowLogicTest : public ::testing::Test {
protected:
    // The inspection result is shared by the whole process, so a sample added by one test would
    // still be there in the next one.
    void TearDown() override { GetInspectionResult().Reset(); }
    ui::CScriptedPrompt m_prompt;
};

// The drive list shows the drives' INQUIRY text: its control bytes show escaped.
TEST_F(MainWindowLogicTest, DriveLabelsShowControlBytesEscaped) {
    // Replaces bytes 8 to 11 of the INQUIRY reply (command 0x12), the first half of the eight-byte
    // vendor field. "HALVERN " keeps only its last four characters, "ERN ", which is why the
    // expected label continues with them after the four escapes.
    emu::S_EMULATED_DRIVE_PROFILE drive = app_test::TestDrive('D', "VKD-M07", false);
    drive.overrides.push_back(
        emu::PatchReply({0x12}, {{8, 0x1B}, {9, 0x07}, {10, 0x0A}, {11, 0xFF}}));
    CScopedDrives drives({{drive}});
    CMemoryMainWindow window(m_prompt, platform::UiLanguage::English);
    window.Create();
    ASSERT_EQ(window.Controls().GetEntryCount(IDC_DRIVE_COMBO), 1);
    const std::string label = window.Controls().GetEntryText(IDC_DRIVE_COMBO, 0);
    // The doubled backslashes make the expected text contain a literal backslash, x and two hex
    // digits for each control byte. rfind with position 0 can match only at the start, so this is
    // a prefix test and the rest of the label is free.
    EXPECT_EQ(label.rfind("D : \\x1B\\x07\\x0A\\xFFERN ", 0), 0u) << label;
}

// Follows startup with a single drive: the tabs, the pages, the drive list, the open device, the
// first command after the scan, and the added menu entries.
TEST_F(MainWindowLogicTest, OneDriveWithoutCdCheckShowsFourTabsAndOpensTheDrive) {
    CScopedDrives drives({{app_test::TestDrive('D', "VKD-M07", false)}});
    CMemoryMainWindow window(m_prompt, platform::UiLanguage::English);
    window.Create();
    ui::IDialogControls& controls = window.Controls();
    CHalvernDriveUtilityDlg& dlg = window.Dlg();

    EXPECT_EQ(TabLabels(controls), kFourTabs);
    EXPECT_EQ(controls.GetSelection(IDC_PAGE_TABS), 0);
    EXPECT_EQ(dlg.GetPageCount(), 5);  // the CD check page exists without its tab
    EXPECT_EQ(ShownPages(dlg), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_FALSE(controls.IsShown(IDC_NOT_CONNECTED));
    ASSERT_EQ(controls.GetEntryCount(IDC_DRIVE_COMBO), 1);
    EXPECT_EQ(controls.GetSelection(IDC_DRIVE_COMBO), 0);
    EXPECT_TRUE(app_test::StartsWith(controls.GetEntryText(IDC_DRIVE_COMBO, 0), "D : HALVERN"));
    EXPECT_EQ(dlg.GetDriveLetter(0), 'D');
    EXPECT_FALSE(dlg.IsCdCheckSupported(0));
    EXPECT_FALSE(g_bStatusPageActive);

    EXPECT_EQ(dlg.SelectedDrive().Letter(), 'D');
    EXPECT_NE(dlg.SelectedDrive().Device().handle, platform::INVALID_HANDLE_VALUE);
    // After the identity and label reads of the scan, the first command unlocks the tray of
    // the drive that stays open.
    const auto& log = drives.Backend().log;
    // Steps over the lines that are not commands to D, such as "open D", and over the scan's 3C 02
    // F1 and INQUIRY (12) commands. The loop ends at the first other command to D; the assertion
    // below it stops the test if there is none, before the log is indexed.
    std::size_t first = 0;
    while (first < log.size() &&
           (app_test::StartsWith(log[first], "D: 3C 02 F1") ||
            app_test::StartsWith(log[first], "D: 12") || !app_test::StartsWith(log[first], "D:"))) {
        ++first;
    }
    ASSERT_LT(first, log.size());
    // 1E is PREVENT ALLOW MEDIUM REMOVAL, and its zero fifth byte allows removal. The line before
    // it must be "open D", so nothing is sent between the opening and the unlocking.
    EXPECT_EQ(log[first], "D: 1E 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(log[first - 1], "open D");

    // The entry with ID 0 and no text counts as an entry of its own, which makes three in all;
    // other tests rely on that number and on HELP being at index 1.
    const std::vector<CMemoryMainWindow::S_MENU_ENTRY> menu = {
        {0, ""},
        {IDM_HELP, "HELP"},
        {IDM_ABOUTBOX, "Version Information HalvernDriveUtility(&A)..."}};
    EXPECT_EQ(window.MenuEntries(), menu);
}

TEST_F(MainWindowLogicTest, DriveChangeRunsItsStepsInOrder) {
    CScopedDrives drives(app_test::DriveDWithoutEWithCdCheck());
    app_test::CLoggingBackend& backend = drives.Backend();
    CMemoryMainWindow window(m_prompt, platform::UiLanguage::English);
    // The page factory and the event sink are set before Create(), so that the pages the window
    // starts with are already the recording ones and write to the same log as the drive commands.
    window.SetPageFactory(
        [&backend](int index) { return std::make_unique<CRecordingPage>(index, backend); });
    window.SetEventSink([&backend](std::string_view event) { backend.Note(event); });
    window.Create();
    EXPECT_EQ(TabLabels(window.Controls()), kFourTabs);

    // One level B sample makes the result non-empty, so that each refresh can show whether it
    // still exists. The log size is taken afterwards, which keeps the startup lines out of the
    // compared steps.
    S_RAW_DATA sample;
    sample.level = kLevelB;
    sample.radius = 40.0;
    GetInspectionResult().AddSample(sample);
    const std::size_t start = backend.log.size();
    ASSERT_TRUE(window.Controls().Choose(IDC_DRIVE_COMBO, 1));

    const std::vector<std::string> steps(backend.log.begin() + static_cast<std::ptrdiff_t>(start),
                                         backend.log.end());
    // D is closed before E is opened, and E is unlocked before any page reads it. Page 3 gets no
    // refresh. No "show" or "hide" line appears, since the current page stays the same.
    const std::vector<std::string> expected = {"close D",
                                               "open E",
                                               "E: 1E 00 00 00 00 00 00 00 00 00 00 00",
                                               "refresh 0 (result kept)",
                                               "refresh 1 (result kept)",
                                               "refresh 2 (result kept)",
                                               "refresh 4 (result kept)",
                                               "repaint"};
    EXPECT_EQ(steps, expected);
    // The last page refreshed still saw the sample, yet it is gone now: the reset comes after all
    // the refreshes. Moving it earlier would turn "(result kept)" into "(result reset)" in the
    // steps above.
    EXPECT_TRUE(GetInspectionResult().levelB.empty());
    EXPECT_EQ(window.Dlg().GetCurrentDrive(), 1);
    EXPECT_EQ(window.Dlg().SelectedDrive().Letter(), 'E');
    // The fifth tab joins at the end; the current tab stays.
    EXPECT_EQ(TabLabels(window.Controls()), kFiveTabs);
    EXPECT_EQ(window.Controls().GetSelection(IDC_PAGE_TABS), 0);
}

// E's settings are made to differ from D's, so a page that kept D's values would be noticed. Only
// the first page is shown during the change; the other three prove that hidden pages are refreshed
// too.
TEST_F(MainWindowLogicTest, PagesReadTheNewDriveWhetherShownOrNot) {
    emu::S_EMULATOR_PROFILE profile = app_test::DriveDWithoutEWithCdCheck();
    profile.drives[1].settings[wire::kSettingLedOff] = 1;
    profile.drives[1].settings[wire::kSettingReadingMode] = wire::kReadingCodeOff;
    profile.drives[1].settings[wire::kSettingReadingModeFallback] = wire::kReadingCodeOff;
    CScopedDrives drives(profile);
    CMemoryMainWindow window(m_prompt, platform::UiLanguage::English);
    window.Create();
    ui::IDialogControls& setting1 = window.MemoryPage(app::kPageSetting1)->Controls();
    ui::IDialogControls& setting2 = window.MemoryPage(app::kPageSetting2)->Controls();
    ui::IDialogControls& status = window.MemoryPage(app::kPageStatus)->Controls();
    ui::IDialogControls& cdCheck = window.MemoryPage(app::kPageCdCheck)->Controls();
    EXPECT_FALSE(setting1.IsChecked(IDC_SETTING1_LED_OFF));
    EXPECT_EQ(setting2.GetSelection(IDC_SETTING2_MODE_LIST), 1);
    EXPECT_TRUE(status.IsShown(IDC_STATUS_INDICATOR));
    // Plants a text that no drive supplies. After the change the control holds a single space, not
    // an empty string, which shows that the hidden CD check page was refreshed.
    cdCheck.SetText(1096, "report of the last check");

    ASSERT_TRUE(window.Controls().Choose(IDC_DRIVE_COMBO, 1));

    EXPECT_TRUE(setting1.IsChecked(IDC_SETTING1_LED_OFF));
    EXPECT_EQ(setting2.GetSelection(IDC_SETTING2_MODE_LIST), 0);
    // E has no Real Time Ambrisa: the counter group gives way to the notice.
    EXPECT_FALSE(status.IsShown(IDC_STATUS_INDICATOR));
    EXPECT_EQ(status.GetText(IDC_STATUS_INDICATOR_LABEL), resources::LoadStringText(204));
    EXPECT_EQ(cdCheck.GetText(1096), " ");
}

// Tab indexes before and after the fifth tab goes, and the status flag expected at the end. The
// name becomes the suffix of the test's name, so it must be unique and hold only letters, digits
// or underscores.
struct S_REMOVAL_CASE {
    const char* name;
    int tabBefore;
    int tabAfter;
    bool statusActiveAfter;
};

class FifthTabRemovalTest : public MainWindowLogicTest,
                            public ::testing::WithParamInterface<S_REMOVAL_CASE> {};

// Starts on D without the fifth tab, goes to E to gain it, picks the tab under test, then returns
// to D. The detour through E is needed because D alone never shows the tab that is to be removed.
TEST_P(FifthTabRemovalTest, SelectingADriveWithoutTheCheckRemovesTheFifthTab) {
    const S_REMOVAL_CASE& test = GetParam();
    CScopedDrives drives(app_test::DriveDWithoutEWithCdCheck());
    CMemoryMainWindow window(m_prompt, platform::UiLanguage::English);
    window.Create();
    ui::IDialogControls& controls = window.Controls();
    ASSERT_TRUE(controls.Choose(IDC_DRIVE_COMBO, 1));
    ASSERT_EQ(TabLabels(controls), kFiveTabs);
    // Tab 0 is already current after Create(), so the Setting1 case goes on without any tab
    // choice.
    if (test.tabBefore != 0) {
        ASSERT_TRUE(controls.Choose(IDC_PAGE_TABS, test.tabBefore));
    }

    ASSERT_TRUE(controls.Choose(IDC_DRIVE_COMBO, 0));

    EXPECT_EQ(TabLabels(controls), kFourTabs);
    EXPECT_EQ(controls.GetSelection(IDC_PAGE_TABS), test.tabAfter);
    std::vector<bool> shown(5, false);
    shown[test.tabAfter] = true;
    EXPECT_EQ(ShownPages(window.Dlg()), shown);
    EXPECT_EQ(g_bStatusPageActive, test.statusActiveAfter);
    EXPECT_EQ(window.Dlg().SelectedDrive().Letter(), 'D');
}

// Only the removed tab loses its place: 4 falls back to 0, while 2, 1 and 0 stay. In the Status
// case the flag was set by choosing tab 2 and must survive the drive change.
INSTANTIATE_TEST_SUITE_P(CurrentTab, FifthTabRemovalTest,
                         ::testing::Values(S_REMOVAL_CASE{"CdCheck", 4, 0, false},
                                           S_REMOVAL_CASE{"Status", 2, 2, true},
                                           S_REMOVAL_CASE{"Setting2", 1, 1, false},
                                           S_REMOVAL_CASE{"Setting1", 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowLogicTest, OnlyTheUsersTabChangeSetsTheStatusFlag) {
    CScopedDrives drives(emu::InstantBuiltInProfile());
    CMemoryMainWindow window(m_prompt, platform::UiLanguage::English);
    window.Create();
    ui::IDialogControls& controls = window.Controls();
    ASSERT_EQ(TabLabels(controls), kFiveTabs);  // D offers the check

    const int repaints = window.RepaintCount();
    ASSERT_TRUE(controls.Choose(IDC_PAGE_TABS, app::kPageStatus));
    EXPECT_TRUE(g_bStatusPageActive);
    EXPECT_EQ(ShownPages(window.Dlg()), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(window.RepaintCount(), repaints + 1);

    ASSERT_TRUE(controls.Choose(IDC_PAGE_TABS, app::kPageCdCheck));
    EXPECT_FALSE(g_bStatusPageActive);
    EXPECT_EQ(ShownPages(window.Dlg()), (std::vector<bool>{false, false, false, false, true}));

    // A program's change of the current tab is not the user's.
    controls.Select(IDC_PAGE_TABS, app::kPageStatus);
    // The flag was false after the CD check tab was chosen, so true here would mean that Select()
    // had run the user's tab handler, as Choose() does.
    EXPECT_FALSE(g_bStatusPageActive);
}

TEST_F(MainWindowLogicTest, NoDriveShowsTheTextAndNoTabs) {
    CScopedDrives drives(emu::S_EMULATOR_PROFILE{});
    CMemoryMainWindow window(m_prompt, platform::UiLanguage::English);
    window.Create();
    ui::IDialogControls& controls = window.Controls();

    EXPECT_TRUE(controls.IsShown(IDC_NOT_CONNECTED));
    EXPECT_EQ(controls.GetText(IDC_NOT_CONNECTED), "The drive is not connected.");
    EXPECT_EQ(controls.GetEntryCount(IDC_DRIVE_COMBO), 0);
    EXPECT_EQ(controls.GetSelection(IDC_DRIVE_COMBO), ui::kNoSelection);
    EXPECT_EQ(controls.GetEntryCount(IDC_PAGE_TABS), 0);
    EXPECT_EQ(window.Dlg().GetPageCount(), 0);
    // Without a drive no pages are made, and asking for one gives null, so callers have to check
    // before using it.
    EXPECT_EQ(window.Dlg().GetPage(0), nullptr);
    EXPECT_EQ(window.Dlg().SelectedDrive().Letter(), 0);
    EXPECT_EQ(window.Dlg().SelectedDrive().Device().handle, platform::INVALID_HANDLE_VALUE);
    EXPECT_EQ(window.MenuEntries().size(), 3u);

    // The help name carries no family then.
    EXPECT_TRUE(window.Dlg().OnSysCommand(IDM_HELP));
    {
        // The override lasts only for this block. The window was created in English, yet the
        // second help name is Japanese: HELP takes its language from the locale at the time of the
        // call, not from the window.
        const platform::CScopedLocaleOverride japanese(platform::kLocaleJapanese);
        EXPECT_TRUE(window.Dlg().OnSysCommand(IDM_HELP));
    }
    EXPECT_EQ(window.HelpRequests(), (std::vector<std::string>{"_English.chm", "_Japanese.chm"}));
}

TEST_F(MainWindowLogicTest, SystemCommandsCompareTheUpperTwelveBits) {
    CScopedDrives drives(emu::InstantBuiltInProfile());
    CMemoryMainWindow window(m_prompt, platform::UiLanguage::English);
    window.Create();
    CHalvernDriveUtilityDlg& dlg = window.Dlg();

    // The low four bits are ignored: 0x0013 counts as 0x0010 and opens the about box, 0x002F
    // counts as 0x0020 and asks for help. 0x0030 matches neither and is left to the default
    // handling, so the about count stays at 1.
    EXPECT_TRUE(dlg.OnSysCommand(0x0013));
    EXPECT_EQ(window.AboutBoxCount(), 1);
    EXPECT_TRUE(dlg.OnSysCommand(0x002F));
    EXPECT_FALSE(dlg.OnSysCommand(0xF060));  // close: the default handling
    EXPECT_FALSE(dlg.OnSysCommand(0x0030));
    EXPECT_EQ(window.AboutBoxCount(), 1);

    ASSERT_TRUE(window.Controls().Choose(IDC_DRIVE_COMBO, 1));
    {
        const platform::CScopedLocaleOverride japanese(platform::kLocaleJapanese);
        EXPECT_TRUE(dlg.OnSysCommand(IDM_HELP));
    }
    // The first name comes from 0x002F while the first drive was selected, the second from
    // IDM_HELP after the change. The family in the name follows the selected drive.
    EXPECT_EQ(window.HelpRequests(),
              (std::vector<std::string>{"VKD-M07_English.chm", "VKD-M09_Japanese.chm"}));
}

TEST_F(MainWindowLogicTest, JapaneseWindowUsesTheJapaneseTexts) {
    const platform::CScopedLocaleOverride japanese(platform::kLocaleJapanese);
    CScopedDrives drives(emu::S_EMULATOR_PROFILE{});
    // No language is passed, so the window takes the session's; the override must therefore be in
    // place before the window is built.
    CMemoryMainWindow window(m_prompt);
    window.Create();
    EXPECT_EQ(window.Controls().GetText(IDC_NOT_CONNECTED), "ドライブが接続されていません。");
    ASSERT_EQ(window.MenuEntries().size(), 3u);
    EXPECT_EQ(window.MenuEntries()[1].text, resources::LoadStringText(IDS_HELP));
    EXPECT_EQ(window.MenuEntries()[2].text, resources::LoadStringText(IDS_ABOUTBOX));
}

TEST_F(MainWindowLogicTest, DriveWhoseLabelCannotBeReadKeepsItsListPlace) {
    CScopedDrives drives(app_test::DriveDWithoutEWithCdCheck());
    // The scan opens each drive for its identity, then for its label; E fails the second. An
    // empty label would sort before D's and part the list from the drive table.
    drives.Backend().RefuseOpen('E', 2);
    CMemoryMainWindow window(m_prompt, platform::UiLanguage::English);
    window.Create();
    ui::IDialogControls& controls = window.Controls();

    ASSERT_EQ(controls.GetEntryCount(IDC_DRIVE_COMBO), 2);
    EXPECT_TRUE(app_test::StartsWith(controls.GetEntryText(IDC_DRIVE_COMBO, 0), "D : HALVERN"));
    // The failed label leaves only the letter and the separator, which still sorts after D. Row 1
    // thus stays E's, and choosing it below opens E with the fifth tab.
    EXPECT_EQ(controls.GetEntryText(IDC_DRIVE_COMBO, 1), "E : ");
    EXPECT_EQ(window.Dlg().GetDriveLetter(0), 'D');
    EXPECT_EQ(window.Dlg().GetDriveLetter(1), 'E');
    ASSERT_TRUE(controls.Choose(IDC_DRIVE_COMBO, 1));
    EXPECT_EQ(window.Dlg().SelectedDrive().Letter(), 'E');
    EXPECT_EQ(TabLabels(controls), kFiveTabs);
}

// A drive with the CD check after another with it keeps the five tabs: the tab is there once,
// whatever the order of the drives chosen.
TEST_F(MainWindowLogicTest, CdCheckDriveAfterAnotherKeepsOneCdCheckTab) {
    CScopedDrives drives(
        {{app_test::TestDrive('D', "VKD-M07", true), app_test::TestDrive('E', "VKD-M09", true),
          app_test::TestDrive('F', "VKD-M07", false), app_test::TestDrive('G', "VKD-M07", true)}});
    CMemoryMainWindow window(m_prompt, platform::UiLanguage::English);
    window.Create();
    ui::IDialogControls& controls = window.Controls();
    ASSERT_EQ(controls.GetEntryCount(IDC_DRIVE_COMBO), 4);
    ASSERT_EQ(TabLabels(controls), kFiveTabs);
    ASSERT_TRUE(controls.Choose(IDC_PAGE_TABS, app::kPageCdCheck));

    struct Step {
        int drive;
        const std::vector<std::string>* tabs;
        int currentTab;
    };
    // Choosing drive 1 twice must not add a second tab. Tab 4 stays current until drive 2, which
    // lacks the check, removes it and the selection falls to 0. When drive 3 brings the tab back,
    // the selection stays at 0.
    for (const Step step : {Step{1, &kFiveTabs, 4}, Step{1, &kFiveTabs, 4}, Step{0, &kFiveTabs, 4},
                            Step{2, &kFourTabs, 0}, Step{3, &kFiveTabs, 0}, Step{1, &kFiveTabs, 0},
                            Step{0, &kFiveTabs, 0}}) {
        SCOPED_TRACE("drive " + std::to_string(step.drive));
        ASSERT_TRUE(controls.Choose(IDC_DRIVE_COMBO, step.drive));
        EXPECT_EQ(TabLabels(controls), *step.tabs);
        EXPECT_EQ(controls.GetSelection(IDC_PAGE_TABS), step.currentTab);
        // The page count is 5 even for drive 2 with its four tabs: the CD check page outlives its
        // tab.
        EXPECT_EQ(window.Dlg().GetPageCount(), 5);
        std::vector<bool> shown(5, false);
        shown[step.currentTab] = true;
        EXPECT_EQ(ShownPages(window.Dlg()), shown);
    }
}

// A drive change and HELP obtain the session's command buffers, so that they exist from then
// on; the first session has none until then.
TEST_F(MainWindowLogicTest, DriveChangeAndHelpObtainTheCommandBuffers) {
    CScopedDrives drives(app_test::DriveDWithoutEWithCdCheck());
    CMemoryMainWindow window(m_prompt, platform::UiLanguage::English);
    window.Create();
    CHalvernDriveUtilityDlg& dlg = window.Dlg();
    // Without this starting point the check after HELP would prove nothing, since the buffers
    // might have existed already.
    ASSERT_EQ(dlg.SelectedDrive().Device().buffers, nullptr);
    EXPECT_TRUE(dlg.OnSysCommand(IDM_HELP));
    EXPECT_NE(dlg.SelectedDrive().Device().buffers, nullptr);

    ASSERT_TRUE(window.Controls().Choose(IDC_DRIVE_COMBO, 1));
    ASSERT_EQ(dlg.SelectedDrive().Letter(), 'E');
    // HELP has not been called since E was chosen, so the drive change alone must leave the
    // selected session with buffers.
    EXPECT_NE(dlg.SelectedDrive().Device().buffers, nullptr);
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// " Utility ": the factory reset after a confirmation.
#include "pages/settings/UtilityDialogTn4.h"

#include "SettingsPageFixture.h"
#include "pages/settings/DialogSetting2M07R.h"
#include "pages/settings/DialogSettingM07R.h"
#include "resources/dialogs/ControlIds.h"

namespace {

using namespace settings_test;
using ui::PromptAnswer;

// Drives the utility page through in-memory controls and a scripted prompt, and judges it by the
// commands that reach the emulated drive. A click on the restore button raises a question, and the
// answer queued beforehand decides whether the drive gets nothing or the whole reset sequence. The
// settings pages are then opened on the same drive to show that the reset took effect there.
class UtilityPageTest : public CSettingsPageFixture {};

TEST_F(UtilityPageTest, CancelSendsNothing) {
    CMemoryPage<CUtilityDialogTn4> p(SelectedDrive(), IDD_UTILITY);
    EXPECT_EQ(p.page.GetToolTips(),
              (std::vector<S_TOOL_TIP>{{IDC_UTILITY_RESTORE_DEFAULTS,
                                        " Reset all of the settings to the factory default. "}}));
    EXPECT_EQ(p.page.GetToolTipMaxWidth(), 300);
    EXPECT_TRUE(Sent().empty());

    // The answer must be queued before the click, because the question is asked and answered while
    // the click is being handled.
    p.prompt.QueueAnswer(PromptAnswer::Cancel);
    ASSERT_TRUE(p.controls.Click(IDC_UTILITY_RESTORE_DEFAULTS));
    ASSERT_EQ(p.prompt.Questions().size(), 1u);
    EXPECT_EQ(p.prompt.Questions()[0].text,
              " Reset all of the settings to the factory default. OK?");
    EXPECT_EQ(p.prompt.Questions()[0].icon, ui::PromptIcon::Warning);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(UtilityPageTest, OkSendsTheSixteenCommandsAndNothingElse) {
    // Starts away from the defaults, so that the cleared ticks checked at the end are the work of
    // the reset.
    SetSettings({{wire::kSettingPeakPowerReducer, 1},
                 {wire::kSettingLedOff, 1},
                 {wire::kSettingBdWriteMode, 3},
                 {wire::kSettingHighSpeedDataRead, 1}});
    CMemoryPage<CUtilityDialogTn4> p(SelectedDrive(), IDD_UTILITY);
    p.prompt.QueueAnswer(PromptAnswer::Ok);
    ASSERT_TRUE(p.controls.Click(IDC_UTILITY_RESTORE_DEFAULTS));
    // The order counts too: the speed command comes first, and page 0B is sent both first and last
    // among the pages. The final 01 in each page is the save flag.
    const std::vector<std::string> expected = Concat({{"speed C2", "01 80 00 00 00 01 00"},
                                                      Page("0B 00 00 01"),
                                                      Page("0A 00 00 01"),
                                                      Page("0C 00 00 01"),
                                                      Page("0D 00 00 01"),
                                                      Page("09 00 00 00 01"),
                                                      Page("08 00 00 01"),
                                                      Page("0B 00 00 01")});
    EXPECT_EQ(Writes(), expected);
    // Two entries for the speed command and two for each of seven pages, a zero block and the page
    // itself, make 2 + 7 * 2 = 16. Since the writes already account for 16, a single read would
    // break this count.
    EXPECT_EQ(Sent().size(), 16u);  // no read: the page shows nothing afterwards

    // The settings pages show the reset when they are next shown.
    CMemoryPage<CDialogSetting2M07R> reading(SelectedDrive(), IDD_SETTING2);
    EXPECT_EQ(reading.controls.GetSelection(IDC_SETTING2_MODE_LIST), 1);
    EXPECT_TRUE(reading.controls.IsChecked(IDC_SETTING2_QUIET));
    EXPECT_FALSE(reading.controls.IsChecked(IDC_SETTING2_AMBRISA_ON));
    CMemoryPage<CDialogSettingM07R> writing(SelectedDrive(), IDD_SETTING1);
    for (int id :
         {IDC_SETTING1_PEAK_POWER, IDC_SETTING1_VIDEO_AUDIO, IDC_SETTING1_LED_OFF,
          IDC_SETTING1_SMOOTH_TRAY, IDC_SETTING1_BDR_HIGH_SPEED, IDC_SETTING1_OPTIMUM_SPEED}) {
        EXPECT_FALSE(writing.controls.IsChecked(id)) << id;
    }
    // The radio buttons are usable only with a write mode set, so a disabled one shows that BD
    // mode 3 went back to 0.
    EXPECT_FALSE(writing.controls.IsEnabled(IDC_SETTING1_WRITE_QUALITY));
}

}  // namespace

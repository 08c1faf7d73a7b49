// SPDX-License-Identifier: GPL-3.0-or-later
// Two pages on one drive through two sessions, as two windows of two programs: a click on a page
// whose view another program made stale never undoes that program's change, a lone page's clicks
// send exactly what they sent before, and a click on a drive that another program holds sends
// nothing and puts the page back as the drive last showed it.
#include <gtest/gtest.h>

#include <memory>

#include "SettingsPageFixture.h"
#include "pages/settings/DialogSetting2M07R.h"
#include "pages/settings/DialogSettingM07R.h"
#include "resources/dialogs/ControlIds.h"

namespace {

using namespace settings_test;

using WritingPage = CMemoryPage<CDialogSettingM07R>;

class SharedDriveTest : public CSettingsPageFixture {
protected:
    void SetUp() override {
        CSettingsPageFixture::SetUp();
        ASSERT_TRUE(m_other.Select('D'));
        m_other.SetBusyListener([this](const S_DRIVE_BUSY& busy) { m_heard.push_back(busy); });
    }
    void TearDown() override {
        m_other.Select(0);
        CSettingsPageFixture::TearDown();
    }

    CSelectedDrive m_other;  // the second program's drive
    std::vector<S_DRIVE_BUSY> m_heard;
};

// "LED OFF" with "Save setting to the drive" in one window, then "Peak Power Reducer" in the
// other: LED OFF stays on.
TEST_F(SharedDriveTest, AStaleViewIsReadAgainBeforeTheWrite) {
    SetSettings({{wire::kSettingSmoothTrayLoading, 0}});  // so the three make no preset
    WritingPage first(SelectedDrive(), IDD_SETTING1);
    WritingPage second(m_other, IDD_SETTING1);
    ASSERT_FALSE(second.controls.IsChecked(IDC_SETTING1_LED_OFF));

    first.controls.Click(IDC_SETTING1_SAVE);
    ClearLog();
    first.controls.Click(IDC_SETTING1_LED_OFF);
    ASSERT_EQ(Setting(wire::kSettingLedOff), 1);

    ClearLog();
    ASSERT_TRUE(second.controls.Click(IDC_SETTING1_PEAK_POWER));
    EXPECT_EQ(Setting(wire::kSettingPeakPowerReducer), 1);
    EXPECT_EQ(Setting(wire::kSettingLedOff), 1);
    EXPECT_TRUE(second.controls.IsChecked(IDC_SETTING1_LED_OFF));
    EXPECT_TRUE(second.controls.IsChecked(IDC_SETTING1_PEAK_POWER));
    // The page read the drive before it wrote: a settings read comes before the first write.
    ASSERT_FALSE(Sent().empty());
    EXPECT_EQ(Sent().front().cdb[0], 0x3C);
}

// Read again, a control the fresh view disables takes no click: the other program's preset
// makes "LED OFF" unusable, so the stale click on it writes nothing of it.
TEST_F(SharedDriveTest, AClickThatTheFreshViewForbidsIsDropped) {
    WritingPage first(SelectedDrive(), IDD_SETTING1);
    WritingPage second(m_other, IDD_SETTING1);
    first.controls.Click(IDC_SETTING1_VIDEO_AUDIO);
    ASSERT_EQ(Setting(wire::kSettingLedOff), 1);
    ASSERT_TRUE(second.controls.Click(IDC_SETTING1_SMOOTH_TRAY));  // unticks it, in the stale view
    EXPECT_EQ(Setting(wire::kSettingSmoothTrayLoading), 1);
    EXPECT_TRUE(second.controls.IsChecked(IDC_SETTING1_VIDEO_AUDIO));
}

// A page alone on its drive sends what it always sent for a click: no reading before the write.
TEST_F(SharedDriveTest, ALonePageSendsWhatItAlwaysSent) {
    WritingPage page(SelectedDrive(), IDD_SETTING1);
    ClearLog();
    page.controls.Click(IDC_SETTING1_LED_OFF);
    ASSERT_FALSE(Sent().empty());
    EXPECT_EQ(Sent().front().cdb[0], 0x3B);  // the zero block of the first page, at once
    EXPECT_EQ(Writes(), (std::vector<std::string>{"zero", "0A 00 00 00", "zero", "0C 00 01 00",
                                                  "zero", "0B 00 01 00"}));
}

TEST_F(SharedDriveTest, ABusyDriveGetsNothingAndThePageGoesBack) {
    CMemoryPage<CDialogSetting2M07R> reading(m_other, IDD_SETTING2);
    WritingPage writing(m_other, IDD_SETTING1);
    const int listBefore = reading.controls.GetSelection(IDC_SETTING2_MODE_LIST);
    const CDriveClaim held(Device(), EClaimPurpose::Change);  // the first program at work
    ASSERT_TRUE(held.IsHeld());
    ClearLog();

    writing.controls.Click(IDC_SETTING1_LED_OFF);
    EXPECT_FALSE(writing.controls.IsChecked(IDC_SETTING1_LED_OFF));
    reading.controls.Choose(IDC_SETTING2_MODE_LIST, 2);
    EXPECT_EQ(reading.controls.GetSelection(IDC_SETTING2_MODE_LIST), listBefore);
    EXPECT_TRUE(Writes().empty());
    ASSERT_EQ(m_heard.size(), 2u);
    EXPECT_EQ(m_heard[0].kind, S_DRIVE_BUSY::Kind::Locked);
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The main window while its drive is unplugged and plugged back, on in-memory controls: the
// drive stays listed, and a click after the return reads the drive again before it writes.
#include <gtest/gtest.h>

#include "app/HalvernDriveUtilityDlg.h"
#include "app/MemoryMainWindow.h"
#include "cdcheck/model/CdCheckResult.h"
#include "drive/DriveWire.h"
#include "platform/clock/Clock.h"
#include "resources/dialogs/ControlIds.h"
#include "tests/app/AppTestSupport.h"

namespace {

using app::CMemoryMainWindow;
using app_test::CScopedDrives;

class DriveReturnWindowTest : public ::testing::Test {
protected:
    void TearDown() override { GetInspectionResult().Reset(); }
    platform::CManualClock m_clock;
    platform::CScopedClock m_useClock{m_clock};
    ui::CScriptedPrompt m_prompt;
};

// The sessions the window opens know their drives by what the scan read.
TEST_F(DriveReturnWindowTest, SessionsKnowTheirDriveByTheScan) {
    CScopedDrives drives(app_test::DriveDWithoutEWithCdCheck());
    CMemoryMainWindow window(m_prompt, platform::UiLanguage::English);
    window.Create();
    const ScsiDevice& first = window.Dlg().SelectedDrive().Device();
    ASSERT_TRUE(first.fingerprint.has_value());
    EXPECT_EQ(first.fingerprint->identity, "KPW 3300HX15");
    EXPECT_NE(first.fingerprint->model.find("VKD-M07"), std::string::npos);
    ASSERT_TRUE(window.Controls().Choose(IDC_DRIVE_COMBO, 1));
    const ScsiDevice& second = window.Dlg().SelectedDrive().Device();
    ASSERT_TRUE(second.fingerprint.has_value());
    EXPECT_EQ(second.fingerprint->identity, "KPW 3300HX64");
}

// D leaves and comes back powered up with the LED setting it had saved: its entry stays in the
// list, and the first click on " Setting1 " after the return reads the drive again and keeps
// that LED setting instead of writing back what the page showed before.
TEST_F(DriveReturnWindowTest, ClickAfterTheReturnKeepsWhatTheDriveHasNow) {
    CScopedDrives drives({{app_test::TestDrive('D', "VKD-M07", false)}});
    CMemoryMainWindow window(m_prompt, platform::UiLanguage::English);
    window.Create();
    ui::IDialogControls& setting1 = window.MemoryPage(app::kPageSetting1)->Controls();
    ASSERT_FALSE(setting1.IsChecked(IDC_SETTING1_LED_OFF));
    emu::CEmulatedDrive& drive = drives.Drive('D');

    drive.SetAttached(false);
    drive.SetSettingsByte(wire::kSettingLedOff, 1, true);  // saved by another machine meanwhile
    ASSERT_TRUE(setting1.Click(IDC_SETTING1_PEAK_POWER));  // fails: the drive is away
    EXPECT_EQ(drive.CurrentSettings()[wire::kSettingPeakPowerReducer], 0);
    EXPECT_EQ(window.Controls().GetEntryCount(IDC_DRIVE_COMBO), 1);
    EXPECT_EQ(window.Dlg().SelectedDrive().Letter(), 'D');

    drive.SetAttached(true);
    drive.ClearPendingAttention();
    m_clock.Advance(kDriveLookUpInterval);
    setting1.SetCheck(IDC_SETTING1_PEAK_POWER, false);
    ASSERT_TRUE(setting1.Click(IDC_SETTING1_PEAK_POWER));
    EXPECT_EQ(drive.CurrentSettings()[wire::kSettingPeakPowerReducer], 1);
    EXPECT_EQ(drive.CurrentSettings()[wire::kSettingLedOff], 1);
    EXPECT_TRUE(setting1.IsChecked(IDC_SETTING1_LED_OFF));
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Two main windows as two programs on one drive: each has its own emulated drive (as each
// process does), the two share the drive's saved-settings file and its lock file. A change one
// window saves is never undone by the other's stale page, and a window whose drive the other
// program holds says so without waiting and sends nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MemoryMainWindow.h"
#include "drive/DriveClaim.h"
#include "drive/DriveWire.h"
#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"
#include "platform/clock/Clock.h"
#include "platform/locale/Locale.h"
#include "platform/ui/Prompt.h"
#include "resources/dialogs/ControlIds.h"
#include "tests/support/TempFolder.h"

namespace {

class CProgram {
public:
    CProgram(const emu::S_EMULATOR_PROFILE& profile, ui::IPrompt& prompt)
        : m_pBackend(emu::CreateEmulatorBackend(profile)),
          m_window(prompt, platform::UiLanguage::English) {
        for (std::size_t i = 0; i < m_pBackend->DriveCount(); ++i) {
            m_pBackend->DriveAt(i).ClearPendingAttention();
        }
        // The window's session keeps the backend it was opened with.
        platform::SetScsiBackend(m_pBackend);
        m_window.SetEventSink([this](std::string_view event) { m_events.emplace_back(event); });
        m_window.Create();
        platform::SetScsiBackend(nullptr);
    }

    ui::IDialogControls& Page(int index) { return m_window.MemoryPage(index)->Controls(); }
    emu::CEmulatedDrive& Drive() { return *m_pBackend->Drive('D'); }
    CSelectedDrive& SelectedDrive() { return m_window.Dlg().SelectedDrive(); }
    std::vector<std::string> Busy() const {
        std::vector<std::string> busy;
        for (const std::string& event : m_events) {
            if (event.rfind("busy ", 0) == 0) {
                busy.push_back(event);
            }
        }
        return busy;
    }

private:
    std::shared_ptr<emu::CEmulatorBackend> m_pBackend;
    app::CMemoryMainWindow m_window;
    std::vector<std::string> m_events;
};

class TwoProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Path().empty());
        m_profile = emu::InstantBuiltInProfile();
        m_profile.drives[0].savedSettingsFile = (m_folder.Path() / "drive-D.json").string();
        m_profile.drives[0].settings[wire::kSettingSmoothTrayLoading] = 0;  // no preset below
    }

    platform::CScopedLocaleOverride m_english{platform::kLocaleEnglish};
    platform::CManualClock m_clock;  // a click waits for a busy drive on the program's clock
    platform::CScopedClock m_scopedClock{m_clock};
    testing_support::CTempFolder m_folder{"halvern-two"};
    emu::S_EMULATOR_PROFILE m_profile;
    ui::CScriptedPrompt m_prompt;
};

// "LED OFF" with "Save setting to the drive" in one window, then "Peak Power Reducer" in the
// other: LED OFF stays on, in the drive and in both windows.
TEST_F(TwoProgramsTest, ASavedChangeIsNotUndoneByTheOtherWindow) {
    CProgram first(m_profile, m_prompt);
    CProgram second(m_profile, m_prompt);
    ui::IDialogControls& one = first.Page(app::kPageSetting1);
    ui::IDialogControls& two = second.Page(app::kPageSetting1);
    ASSERT_FALSE(two.IsChecked(IDC_SETTING1_LED_OFF));

    one.Click(IDC_SETTING1_SAVE);
    ASSERT_TRUE(one.Click(IDC_SETTING1_LED_OFF));
    ASSERT_TRUE(one.IsChecked(IDC_SETTING1_LED_OFF));
    ASSERT_TRUE(two.Click(IDC_SETTING1_PEAK_POWER));

    EXPECT_TRUE(two.IsChecked(IDC_SETTING1_LED_OFF));
    EXPECT_TRUE(two.IsChecked(IDC_SETTING1_PEAK_POWER));
    EXPECT_EQ(second.Drive().CurrentSettings()[wire::kSettingLedOff], 1);
    EXPECT_EQ(second.Drive().CurrentSettings()[wire::kSettingPeakPowerReducer], 1);
    EXPECT_EQ(second.Drive().SavedSettings()[wire::kSettingLedOff], 1);
    EXPECT_TRUE(first.Busy().empty());
    EXPECT_TRUE(second.Busy().empty());
}

TEST_F(TwoProgramsTest, AHeldDriveIsSaidToBeBusyAndGetsNothing) {
    CProgram first(m_profile, m_prompt);
    CProgram second(m_profile, m_prompt);
    const CDriveClaim held(first.SelectedDrive().Device(), EClaimPurpose::Change);
    ASSERT_TRUE(held.IsHeld());
    ui::IDialogControls& two = second.Page(app::kPageSetting1);
    ASSERT_TRUE(two.Click(IDC_SETTING1_LED_OFF));
    EXPECT_FALSE(two.IsChecked(IDC_SETTING1_LED_OFF));
    EXPECT_EQ(second.Drive().CurrentSettings()[wire::kSettingLedOff], 0);
    const std::vector<std::string> busy = second.Busy();
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_NE(busy[0].find("drive D is busy"), std::string::npos) << busy[0];
}

// A disc writer that holds the drive's block node: the window sends no change and says so; its
// status page still reads the drive (the poll makes no probe).
TEST_F(TwoProgramsTest, ADriveADiscWriterHoldsIsLeftAlone) {
    m_profile.drives[0].heldByAnotherProgram = true;
    CProgram program(m_profile, m_prompt);
    ui::IDialogControls& page = program.Page(app::kPageSetting1);
    ASSERT_TRUE(page.Click(IDC_SETTING1_LED_OFF));
    EXPECT_FALSE(page.IsChecked(IDC_SETTING1_LED_OFF));
    EXPECT_EQ(program.Drive().CurrentSettings()[wire::kSettingLedOff], 0);
    const std::vector<std::string> busy = program.Busy();
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_NE(busy[0].find("disc writer"), std::string::npos) << busy[0];
}

}  // namespace

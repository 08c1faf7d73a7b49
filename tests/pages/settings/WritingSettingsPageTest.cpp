// SPDX-License-Identifier: GPL-3.0-or-later
// " Setting1 ": the system and writing settings page against the emulated drive.
#include "pages/settings/DialogSettingM07R.h"

#include "SettingsPageFixture.h"
#include "platform/locale/Locale.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/strings/StringTable.h"

namespace {

using namespace settings_test;

using WritingPage = CMemoryPage<CDialogSettingM07R>;

// Sets up the emulated drive's settings, opens the writing page on them, then clicks its controls
// and compares both the commands sent and the ticks shown. The page has two groups: the system
// group goes out as pages 0A, 0C and 0B, with 08 and 0D in front when Peak Power Reducer is on,
// and the writing group as 0D and 09. The drive holds the real state and the page only mirrors it,
// so a test must change the drive before opening the page or make the page refresh afterwards.
constexpr int kPeakPower = IDC_SETTING1_PEAK_POWER;
constexpr int kVideoAudio = IDC_SETTING1_VIDEO_AUDIO;
constexpr int kLedOff = IDC_SETTING1_LED_OFF;
constexpr int kSmoothTray = IDC_SETTING1_SMOOTH_TRAY;
constexpr int kList = IDC_SETTING1_MEDIUM_LIST;
constexpr int kBdrHighSpeed = IDC_SETTING1_BDR_HIGH_SPEED;
constexpr int kOptimum = IDC_SETTING1_OPTIMUM_SPEED;
constexpr int kWriteQuality = IDC_SETTING1_WRITE_QUALITY;
constexpr int kSurfaceHighSpeed = IDC_SETTING1_SURFACE_QUALITY_HIGH_SPEED;
constexpr int kSurface = IDC_SETTING1_SURFACE_QUALITY;
constexpr int kOverSpeed = IDC_SETTING1_OVER_SPEED_PROTECTION;
constexpr int kSave = IDC_SETTING1_SAVE;
// These four exclude one another and stand for write mode codes 2, 4, 1 and 3, in this order. Code
// 0 means that optimum speed is off and disables them.
constexpr int kRadios[] = {kWriteQuality, kSurfaceHighSpeed, kSurface, kOverSpeed};

class WritingPageTest : public CSettingsPageFixture {
protected:
    // Opening the page reads the drive, so the log is cleared here and a test sees just the
    // commands it causes itself. Settings have to be in the drive before this call to appear on
    // the page.
    std::unique_ptr<WritingPage> Open() {
        auto page = std::make_unique<WritingPage>(SelectedDrive(), IDD_SETTING1);
        ClearLog();
        return page;
    }
    // The Video and Audio preset in the drive.
    void Preset() {
        // The page has no separate setting for the preset: it recognises it by these first three
        // being on together, and then ticks Video and Audio Mode instead of Peak Power Reducer.
        SetSettings({{wire::kSettingPeakPowerReducer, 1},
                     {wire::kSettingLedOff, 1},
                     {wire::kSettingSmoothTrayLoading, 1},
                     {wire::kSettingBdrHighSpeed, 0}});
    }
    // Changes the codes in the drive without going through the page. An open page keeps its old
    // view until something makes it read again.
    void WriteModes(std::uint8_t bd, std::uint8_t dvd) {
        SetSettings({{wire::kSettingBdWriteMode, bd}, {wire::kSettingDvdWriteMode, dvd}});
    }
};

TEST_F(WritingPageTest, InitialisationListsMediaAndTips) {
    auto p = Open();
    ASSERT_EQ(p->controls.GetEntryCount(kList), 2);
    EXPECT_EQ(p->controls.GetEntryText(kList, 0), "BD Write Setting");
    EXPECT_EQ(p->controls.GetEntryText(kList, 1), "DVD Write Setting");
    EXPECT_EQ(p->controls.GetSelection(kList), 0);
    const std::vector<int> ids = [&] {
        std::vector<int> result;
        for (const S_TOOL_TIP& tip : p->page.GetToolTips()) {
            result.push_back(tip.id);
        }
        return result;
    }();
    // The order matters, because the checks below pick tips by position: 0 is Peak Power Reducer
    // and 6 is over speed protection.
    EXPECT_EQ(ids, (std::vector<int>{kPeakPower, kVideoAudio, kLedOff, kBdrHighSpeed, kWriteQuality,
                                     kSurface, kOverSpeed}));
    EXPECT_EQ(p->page.GetToolTips()[0].text, resources::LoadStringText(205));
    EXPECT_EQ(p->page.GetToolTips()[6].text,
              "The drive will write within a speed supported by the media manufacture.");
    EXPECT_EQ(p->page.GetToolTipMaxWidth(), 300);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(WritingPageTest, JapaneseUsersGetTheHighSpeedSurfaceTip) {
    // Has to be in place before the page opens, since the tips are chosen during initialisation.
    // The Japanese tip is added after the usual seven, which makes eight.
    platform::CScopedLocaleOverride japanese(platform::kLocaleJapanese);
    auto p = Open();
    ASSERT_EQ(p->page.GetToolTips().size(), 8u);
    EXPECT_EQ(p->page.GetToolTips().back().id, kSurfaceHighSpeed);
    EXPECT_EQ(p->page.GetToolTips().back().text,
              resources::LoadStringText(1012, platform::UiLanguage::Japanese));
}

TEST_F(WritingPageTest, FailurePictureWithoutADrive) {
    // Releases the drive before the page opens, so there are no settings to read. The check boxes
    // then stay usable but empty, while the radio buttons are disabled.
    SelectedDrive().Select(0);
    auto p = Open();
    for (int id : {kPeakPower, kVideoAudio, kLedOff, kSmoothTray, kBdrHighSpeed, kOptimum}) {
        EXPECT_FALSE(p->controls.IsChecked(id)) << id;
        EXPECT_TRUE(p->controls.IsEnabled(id)) << id;
    }
    EXPECT_TRUE(p->controls.IsEnabled(kList));
    for (int id : kRadios) {
        EXPECT_FALSE(p->controls.IsChecked(id)) << id;
        EXPECT_FALSE(p->controls.IsEnabled(id)) << id;
    }
}

// A click sends the whole system group, not just the setting that changed. In the third byte, 0A
// carries Peak Power Reducer, 0C LED OFF and 0B smooth tray loading. Clicking LED OFF in the
// starting state therefore gives 0A with 00, 0C with 01, and 0B with 01 because smooth tray was
// already on.
TEST_F(WritingPageTest, SystemClicksWriteTheSystemGroup) {
    struct S_CASE {
        const char* name;
        int id;
        std::vector<std::string> writes;
    };
    // Factory state: smooth tray loading on, everything else off.
    const std::vector<S_CASE> cases = {
        {"LED OFF", kLedOff,
         Concat({Page("0A 00 00 00"), Page("0C 00 01 00"), Page("0B 00 01 00")})},
        {"smooth tray", kSmoothTray,
         Concat({Page("0A 00 00 00"), Page("0C 00 00 00"), Page("0B 00 00 00")})},
        {"Peak Power Reducer", kPeakPower,
         Concat({Page("08 00 00 00"), Page("0D 00 00 00"), Page("0A 00 01 00"), Page("0C 00 00 00"),
                 Page("0B 00 01 00")})},
        {"Video and Audio Mode", kVideoAudio,
         Concat({Page("08 00 00 00"), Page("0D 00 00 00"), Page("0A 00 01 00"), Page("0C 00 01 00"),
                 Page("0B 00 01 00")})},
    };
    for (const S_CASE& test : cases) {
        // The click of the previous case has changed the drive, so the starting state is put back
        // before a new page reads it.
        SetSettings({{wire::kSettingPeakPowerReducer, 0},
                     {wire::kSettingLedOff, 0},
                     {wire::kSettingSmoothTrayLoading, 1}});
        auto p = Open();
        ASSERT_TRUE(p->controls.Click(test.id)) << test.name;
        EXPECT_EQ(Writes(), test.writes) << test.name;
    }
}

TEST_F(WritingPageTest, VideoAudioModeTickShowsThePreset) {
    WriteModes(2, 1);
    auto p = Open();
    // The radio button is usable before the click, so finding it disabled below is the effect of
    // the preset.
    ASSERT_TRUE(p->controls.IsEnabled(kWriteQuality));
    ASSERT_TRUE(p->controls.Click(kVideoAudio));
    EXPECT_TRUE(p->controls.IsChecked(kVideoAudio));
    // The preset does turn Peak Power Reducer on in the drive, yet its own box stays empty: the
    // page shows the combination under Video and Audio Mode alone.
    EXPECT_FALSE(p->controls.IsChecked(kPeakPower));
    EXPECT_FALSE(p->controls.IsEnabled(kPeakPower));
    for (int id : {kLedOff, kSmoothTray}) {
        EXPECT_TRUE(p->controls.IsChecked(id)) << id;
        EXPECT_FALSE(p->controls.IsEnabled(id)) << id;
    }
    for (int id :
         {kBdrHighSpeed, kOptimum, kWriteQuality, kSurfaceHighSpeed, kSurface, kOverSpeed}) {
        EXPECT_FALSE(p->controls.IsEnabled(id)) << id;
    }
    EXPECT_TRUE(p->controls.IsEnabled(kList));
    EXPECT_TRUE(p->controls.IsChecked(kWriteQuality));  // still the drive's BD mode
}

TEST_F(WritingPageTest, UntickingVideoAudioModeKeepsLedOffAndSmoothTray) {
    Preset();
    auto p = Open();
    ASSERT_TRUE(p->controls.IsChecked(kVideoAudio));
    ASSERT_TRUE(p->controls.Click(kVideoAudio));
    // Only Peak Power Reducer goes to 00, which is enough to end the preset. Pages 08 and 0D are
    // absent because they go out only while Peak Power Reducer is being set.
    EXPECT_EQ(Writes(), Concat({Page("0A 00 00 00"), Page("0C 00 01 00"), Page("0B 00 01 00")}));
    EXPECT_FALSE(p->controls.IsChecked(kVideoAudio));
    EXPECT_TRUE(p->controls.IsChecked(kLedOff) && p->controls.IsEnabled(kLedOff));
    EXPECT_TRUE(p->controls.IsChecked(kSmoothTray));
    EXPECT_TRUE(p->controls.IsEnabled(kPeakPower) && !p->controls.IsChecked(kPeakPower));
}

// While Peak Power Reducer or the preset is ticked the writing group writes nothing; the save
// tick then writes the system group only.
TEST_F(WritingPageTest, WritingGroupWritesNothingWhilePeakPowerOrPresetIsTicked) {
    for (const bool preset : {false, true}) {
        SetSettings({{wire::kSettingPeakPowerReducer, 1},
                     {wire::kSettingLedOff, std::uint8_t(preset ? 1 : 0)}});
        // BD mode 3 makes the optimum speed box ticked, so the test can clear it below and see the
        // refresh tick it again.
        WriteModes(3, 0);
        auto p = Open();
        ASSERT_EQ(p->controls.IsChecked(kVideoAudio), preset);
        ASSERT_EQ(p->controls.IsChecked(kPeakPower), !preset);
        EXPECT_FALSE(p->controls.IsEnabled(kOptimum));
        EXPECT_FALSE(p->controls.Click(kOptimum));  // the user cannot click it

        // A notification that comes all the same writes nothing; the refresh restores.
        p->controls.SetCheck(kOptimum, false);
        // Calls the handler directly, because a click through the controls is refused while the
        // box is disabled.
        p->page.OnCommand(kOptimum, ui::BN_CLICKED);
        EXPECT_TRUE(Writes().empty()) << preset;
        EXPECT_TRUE(p->controls.IsChecked(kOptimum));

        // Page 09 must be missing from this list, although the save tick normally sends the
        // writing group as well. The 0D here belongs to the system group, where it accompanies
        // Peak Power Reducer.
        ASSERT_TRUE(p->controls.Click(kSave));
        const std::vector<std::string> system =
            Concat({Page("08 00 00 01"), Page("0D 00 00 01"), Page("0A 00 01 01"),
                    preset ? Page("0C 00 01 01") : Page("0C 00 00 01"), Page("0B 00 01 01")});
        EXPECT_EQ(Writes(), system) << preset;
    }
}

TEST_F(WritingPageTest, SaveWritesBothGroupsWithTheSaveFlag) {
    WriteModes(1, 3);
    auto p = Open();
    ASSERT_TRUE(p->controls.Click(kSave));
    // The system group comes first, then the writing group. The last page reads as BD code 1, DVD
    // code 3 and save flag 1; with the save box clear that last byte is 00.
    EXPECT_EQ(Writes(), Concat({Page("0A 00 00 01"), Page("0C 00 00 01"), Page("0B 00 01 01"),
                                Page("0D 00 00 01"), Page("09 00 01 03 01")}));
    // The saved settings are checked apart from the current ones, since the flag is meant to reach
    // that copy.
    EXPECT_EQ(Drive().SavedSettings()[wire::kSettingBdWriteMode], 1);
}

TEST_F(WritingPageTest, SwitchingMediumWritesNothingAndShowsItsMode) {
    // Two different codes make it visible which medium is shown: 2 is the write quality button for
    // BD, 3 is over speed protection for DVD.
    WriteModes(2, 3);
    auto p = Open();
    EXPECT_TRUE(p->controls.IsShown(kBdrHighSpeed) && p->controls.IsShown(kWriteQuality));
    EXPECT_TRUE(p->controls.IsChecked(kWriteQuality));

    ASSERT_TRUE(p->controls.Choose(kList, 1));
    EXPECT_FALSE(p->controls.IsShown(kBdrHighSpeed));
    EXPECT_FALSE(p->controls.IsShown(kWriteQuality));
    // Hiding the button is not enough; its tick must go too, since DVD mode 3 belongs to another
    // button.
    EXPECT_FALSE(p->controls.IsChecked(kWriteQuality));
    EXPECT_TRUE(p->controls.IsChecked(kOptimum) && p->controls.IsChecked(kOverSpeed));

    ASSERT_TRUE(p->controls.Choose(kList, 0));
    EXPECT_TRUE(p->controls.IsShown(kWriteQuality) && p->controls.IsChecked(kWriteQuality));
    EXPECT_FALSE(p->controls.IsChecked(kOverSpeed));
    EXPECT_TRUE(Writes().empty());
}

// Page 0x09 carries both codes; the other medium's code is read back from the drive at the
// moment of the write.
TEST_F(WritingPageTest, WriteModeClicksWritePageNine) {
    struct S_CASE {
        const char* name;
        int medium;
        std::uint8_t bd, dvd;
        int id;
        // The expected page 09: after 09 00 come the BD code, the DVD code and the save flag.
        std::string page;
    };
    // In the first case the drive starts with BD 1 and DVD 4. BD becomes 2 while the page is open,
    // and the click sets DVD to 3, so 02 03 is expected. A page that reused the BD code it read on
    // opening would send 01 03.
    const std::vector<S_CASE> cases = {
        {"DVD over speed", kMediumDvd, 1, 4, kOverSpeed, "09 00 02 03 00"},
        {"BD surface", kMediumBd, 2, 4, kSurface, "09 00 01 04 00"},
        {"BD high speed surface", kMediumBd, 2, 1, kSurfaceHighSpeed, "09 00 04 01 00"},
        {"BD optimum off", kMediumBd, 3, 1, kOptimum, "09 00 00 01 00"},
        // Ticking 1055 with no radio button: code 2 for BD, 4 for DVD.
        {"BD optimum on", kMediumBd, 0, 1, kOptimum, "09 00 02 01 00"},
        {"DVD optimum on", kMediumDvd, 2, 0, kOptimum, "09 00 02 04 00"},
    };
    for (const S_CASE& test : cases) {
        WriteModes(test.bd, test.dvd);
        auto p = Open();
        if (test.medium == kMediumDvd) {
            // The medium constants double as row numbers of the list. BD is already selected when
            // the page opens, so only DVD has to be chosen.
            ASSERT_TRUE(p->controls.Choose(kList, kMediumDvd));
        }
        // The other medium's code changes behind the page's back (BD code 2 in the drive).
        if (test.medium == kMediumDvd) {
            SetSettings({{wire::kSettingBdWriteMode, 2}});
        }
        ClearLog();
        ASSERT_TRUE(p->controls.Click(test.id)) << test.name;
        // Page 0D goes out ahead of page 09 even when just the write mode changes.
        EXPECT_EQ(Writes(), Concat({Page("0D 00 00 00"), Page(test.page)})) << test.name;
    }
}

TEST_F(WritingPageTest, WriteModesAboveFourTickNothingAndKeepTheEnableStates) {
    auto p = Open();
    struct S_STEP {
        std::uint8_t bd;
        bool checked;
        bool enabled;
    };
    // One page stays open through these steps, because the enable state is carried over from step
    // to step. Code 7 follows 0 and leaves the buttons disabled; code 9 follows 1 and leaves them
    // enabled. Reordering the steps would change what is expected.
    const S_STEP steps[] = {{0, false, false}, {7, false, false}, {1, true, true},
                            {9, false, true},  {4, true, true},   {0, false, false}};
    for (const S_STEP& step : steps) {
        WriteModes(step.bd, 0);
        // Makes the open page read the drive again, without which it would go on showing the
        // previous step.
        p->page.OnWindowPosChanged();
        EXPECT_EQ(p->controls.IsChecked(kOptimum), step.checked) << int(step.bd);
        for (int id : kRadios) {
            EXPECT_EQ(p->controls.IsEnabled(id), step.enabled) << int(step.bd) << " " << id;
            // The mapping gives one control for a code, so at most one radio button may be ticked
            // at a time.
            EXPECT_EQ(p->controls.IsChecked(id), id == WriteModeRadioButton(step.bd)) << id;
        }
    }
    EXPECT_TRUE(Writes().empty());
}

}  // namespace

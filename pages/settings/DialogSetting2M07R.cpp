// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/settings/DialogSetting2M07R.h"

#include <string>

#include "drive/DriveIdentity.h"
#include "drive/DriveSettings.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

namespace {

// Captions of the Ambrisa group, the same in both languages.
constexpr std::string_view kCaptionM07 = "Ambrisa3+";
constexpr std::string_view kCaptionOther = "Ambrisa4+";

// The mode of the Advanced Quiet Drive Feature that the page's buttons choose.
std::uint16_t ChosenQuietMode(ui::IDialogControls& controls) {
    // The ticks are tested in a fixed order and the first one found decides.
    if (controls.IsChecked(IDC_SETTING2_PERSISTENT_QUIET)) {
        return kReadingModePersistentQuiet;
    }
    if (controls.IsChecked(IDC_SETTING2_QUIET)) {
        return kReadingModeQuiet;
    }
    if (controls.IsChecked(IDC_SETTING2_PERFORMANCE)) {
        return kReadingModePerformance;
    }
    // Reached when no button is ticked, for instance when the feature is picked in the list while
    // the hidden buttons have no tick yet.
    return kReadingModeQuiet;
}

// The Ambrisa mode that the page's buttons choose.
std::uint16_t ChosenAmbrisaMode(ui::IDialogControls& controls) {
    // Without the main tick the two mode buttons do not count, even if one of them is still
    // ticked.
    if (!controls.IsChecked(IDC_SETTING2_AMBRISA_ON)) {
        return kAmbrisaOff;
    }
    if (controls.IsChecked(IDC_SETTING2_PERFECT_MODE)) {
        return kAmbrisaPerfect;
    }
    if (controls.IsChecked(IDC_SETTING2_MASTER_MODE)) {
        return kAmbrisaMaster;
    }
    // Neither mode button is ticked after a refresh that found Ambrisa off, since that clears
    // both. Ticking Ambrisa on from there therefore chooses the perfect mode.
    return kAmbrisaPerfect;
}

}  // namespace

void CDialogSetting2M07R::OnInitDialog() {
    AddToolTip(IDC_SETTING2_PERSISTENT_QUIET, IDS_TIP_PERSISTENT_QUIET);
    AddToolTip(IDC_SETTING2_QUIET, IDS_TIP_QUIET);
    AddToolTip(IDC_SETTING2_PERFORMANCE, IDS_TIP_PERFORMANCE);
    AddToolTip(IDC_SETTING2_AMBRISA_ON, IDS_TIP_AMBRISA_ON);
    AddToolTip(IDC_SETTING2_PERFECT_MODE, IDS_TIP_PERFECT_MODE);
    AddToolTip(IDC_SETTING2_MASTER_MODE, IDS_TIP_MASTER_MODE);
    AddToolTip(IDC_SETTING2_REAL_TIME, IDS_TIP_REAL_TIME);
    SetToolTipMaxWidth(kSettingsToolTipMaxWidth);
    SetDriveControls({IDC_SETTING2_MODE_LIST, IDC_SETTING2_PERSISTENT_QUIET, IDC_SETTING2_QUIET,
                      IDC_SETTING2_PERFORMANCE, IDC_SETTING2_AMBRISA_ON, IDC_SETTING2_PERFECT_MODE,
                      IDC_SETTING2_MASTER_MODE, IDC_SETTING2_REAL_TIME});

    ui::IDialogControls& controls = Controls();
    // The order of these entries matters: the selected row is compared with the kReadingSelection
    // constants, so a moved or inserted entry would make the page write another mode.
    for (const std::uint32_t entry :
         {IDS_SELECTION_OFF, IDS_SELECTION_QUIET_FEATURE, IDS_SELECTION_HIGH_SPEED}) {
        controls.AddEntry(IDC_SETTING2_MODE_LIST, resources::LoadStringText(entry));
    }
    // Comes after the entries are added, because it selects one of them.
    RefreshReadingSettings();
}

bool CDialogSetting2M07R::OnCommand(int id, int notification) {
    const auto refresh = [this] { RefreshReadingSettings(); };
    const auto apply = [this] { ApplyReadingSettings(); };
    if (id == IDC_SETTING2_MODE_LIST) {
        // Other notifications of the list, such as its opening or closing, write nothing here.
        if (notification == ui::CBN_SELCHANGE) {
            WriteUnderClaim(refresh, apply);
            return true;
        }
        return false;
    }
    // Every other notification writes the page first, then goes its ordinary way.
    WriteUnderClaim(refresh, apply);
    if (notification != ui::BN_CLICKED) {
        return false;
    }
    if (id == IDC_SETTING2_AMBRISA_ON) {
        // Runs after the write, so it works from the tick as the write left it.
        // ApplyReadingSettings ends in a refresh, which can have set the tick anew from the drive.
        OnAmbrisaOnClicked();
        return true;
    }
    return id == IDC_SETTING2_REAL_TIME;  // its handler does nothing
}

// Sets the controls from what the drive functions report, not from what the user last clicked.
// ApplyReadingSettings relies on this both to show the result of a write and to put the page back
// when a confirmation is declined.
void CDialogSetting2M07R::RefreshReadingSettings() {
    ui::IDialogControls& controls = Controls();
    const bool peakPower = IsPeakPowerReducerOn(Device());
    controls.Enable({IDC_SETTING2_MODE_LIST, IDC_SETTING2_PERSISTENT_QUIET, IDC_SETTING2_QUIET,
                     IDC_SETTING2_PERFORMANCE},
                    !peakPower);

    const int selection = GetReadingModeSelection(Device());
    controls.Select(IDC_SETTING2_MODE_LIST, selection);
    if (selection == kReadingSelectionQuietFeature) {
        ShowReadingModeOptions();
    } else {
        // Hidden buttons keep their ticks: the last one ticked applies when the feature is
        // chosen again.
        controls.Show({IDC_SETTING2_PERSISTENT_QUIET, IDC_SETTING2_QUIET, IDC_SETTING2_PERFORMANCE},
                      false);
    }

    // Starts from all ticks cleared, so that a mode shown earlier does not stay ticked beside the
    // current one.
    controls.SetCheck(
        {IDC_SETTING2_AMBRISA_ON, IDC_SETTING2_PERFECT_MODE, IDC_SETTING2_MASTER_MODE}, false);
    controls.Enable(IDC_SETTING2_REAL_TIME, false);
    const std::uint16_t ambrisa = GetAmbrisaMode(Device());
    if (ambrisa == kAmbrisaOff) {
        controls.Enable({IDC_SETTING2_PERFECT_MODE, IDC_SETTING2_MASTER_MODE}, false);
    } else {
        controls.Enable({IDC_SETTING2_PERFECT_MODE, IDC_SETTING2_MASTER_MODE}, true);
        controls.SetCheck(IDC_SETTING2_AMBRISA_ON, true);
        controls.SetCheck(
            ambrisa == kAmbrisaMaster ? IDC_SETTING2_MASTER_MODE : IDC_SETTING2_PERFECT_MODE, true);
    }

    // Visibility depends on the drive's support alone; whether the box is enabled and ticked
    // follows from the Ambrisa mode below.
    controls.Show(IDC_SETTING2_REAL_TIME, IsRealTimeAmbrisaSupported(Device()));
    if (ambrisa != kAmbrisaOff) {
        controls.Enable(IDC_SETTING2_REAL_TIME, true);
        controls.SetCheck(IDC_SETTING2_REAL_TIME, IsRealTimeAmbrisaOn(Device()));
    } else {
        controls.SetCheck(IDC_SETTING2_REAL_TIME, false);
    }

    // Searches for the text anywhere in the family name: one containing VKD-M07 gets Ambrisa3+,
    // and any other, VKD-M09 included, gets Ambrisa4+.
    const bool m07 = GetModelFamily(Device()).find("VKD-M07") != std::string::npos;
    controls.SetText(IDC_SETTING2_AMBRISA_GROUP, m07 ? kCaptionM07 : kCaptionOther);
    RememberShownState();
}

void CDialogSetting2M07R::ShowReadingModeOptions() {
    ui::IDialogControls& controls = Controls();
    controls.Show({IDC_SETTING2_PERSISTENT_QUIET, IDC_SETTING2_QUIET, IDC_SETTING2_PERFORMANCE},
                  true);
    // Clearing all three first leaves at most one ticked, whatever was remembered while they were
    // hidden.
    controls.SetCheck({IDC_SETTING2_PERFORMANCE, IDC_SETTING2_QUIET, IDC_SETTING2_PERSISTENT_QUIET},
                      false);
    switch (GetReadingMode(Device())) {
        case kReadingModePersistentQuiet:
            controls.SetCheck(IDC_SETTING2_PERSISTENT_QUIET, true);
            break;
        case kReadingModePerformance:
            controls.SetCheck(IDC_SETTING2_PERFORMANCE, true);
            break;
        case kReadingModeQuiet:
            controls.SetCheck(IDC_SETTING2_QUIET, true);
            break;
        default:  // off: none
            break;
    }
}

void CDialogSetting2M07R::OnAmbrisaOnClicked() {
    // Changes only what can be clicked. The ticks of the dependent buttons stay, and nothing is
    // written to the drive here.
    const bool on = Controls().IsChecked(IDC_SETTING2_AMBRISA_ON);
    Controls().Enable({IDC_SETTING2_PERFECT_MODE, IDC_SETTING2_MASTER_MODE, IDC_SETTING2_REAL_TIME},
                      on);
}

// Writes the reading mode first, then the Ambrisa mode, and finally refreshes the page. Declining
// either confirmation returns before the first write, so the Ambrisa choice made on the page is
// dropped together with the reading mode.
void CDialogSetting2M07R::ApplyReadingSettings() {
    ui::IDialogControls& controls = Controls();
    const bool save = controls.IsChecked(IDC_SETTING2_SAVE);
    const bool realTime = controls.IsChecked(IDC_SETTING2_REAL_TIME);
    bool switchRealTimeOff = false;

    // With Peak Power Reducer on the reading mode stays as it is.
    if (!IsPeakPowerReducerOn(Device())) {
        const int selection = controls.GetSelection(IDC_SETTING2_MODE_LIST);
        if (selection == kReadingSelectionOff || selection == kReadingSelectionHighSpeed) {
            bool quietFeatureChosen = false;
            // The tick is what the user wants and the drive's answer is what holds now. Both on
            // means that Real Time Ambrisa is already running and the chosen list entry would take
            // away the feature it needs.
            if (realTime && IsRealTimeAmbrisaOn(Device())) {
                // Real Time Ambrisa runs only with the Advanced Quiet Drive Feature.
                if (!Confirm(IDS_DISABLE_REAL_TIME)) {
                    RefreshReadingSettings();
                    return;
                }
                // Example: High Speed is chosen while Real Time Ambrisa runs. After the
                // confirmation the high-speed mode is written below, and SetAmbrisaMode receives
                // false for real time although the box is still ticked.
                switchRealTimeOff = true;
            } else if (realTime && !IsRealTimeAmbrisaOn(Device())) {
                // Switching Real Time Ambrisa on brings the Advanced Quiet Drive Feature along.
                if (!Confirm(IDS_ENABLE_QUIET_FEATURE)) {
                    RefreshReadingSettings();
                    return;
                }
                // Replaces the list's choice: with High Speed selected and the real-time box newly
                // ticked, the drive gets the quiet mode with high speed false, and the refresh
                // then shows what the drive reports.
                ChangeReadingMode(Device(), false, kReadingModeQuiet, save);
                quietFeatureChosen = true;
            }
            // Without this test the quiet mode just written would be overwritten at once with
            // kReadingModeOff.
            if (!quietFeatureChosen) {
                // Off and High Speed both pass kReadingModeOff; only the boolean tells them apart.
                ChangeReadingMode(Device(), selection == kReadingSelectionHighSpeed,
                                  kReadingModeOff, save);
            }
        } else if (selection == kReadingSelectionQuietFeature) {
            ChangeReadingMode(Device(), false, ChosenQuietMode(controls), save);
        }
    }

    // The real-time argument is the box's tick, except after a confirmed switch-off, where the
    // flag overrides it.
    SetAmbrisaMode(Device(), ChosenAmbrisaMode(controls), realTime && !switchRealTimeOff, save);

    // Reads the settings back, so the page shows what the drive now reports, including a list
    // entry or tick changed by the rules above.
    RefreshReadingSettings();
}

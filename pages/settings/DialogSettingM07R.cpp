// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/settings/DialogSettingM07R.h"

#include "drive/DriveSettings.h"
#include "platform/locale/Locale.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

// Keeps the page's ticks and the drive's settings in step, with the drive deciding what is shown.
// A click goes through OnCommand to WriteUnderClaim, which, once it has the drive, runs
// ApplySystemSettings, ApplyWritingSettings or both on the ticks as they stand.
// RefreshWritingSettings then reads the drive back over them, so a setting the drive did not take
// shows its old value again. The refresh comes last because it also records the state that
// WriteUnderClaim later compares and restores. The medium list picks whether the radio buttons
// stand for the BD or the DVD write mode.
bool IsVideoAudioPreset(ScsiDevice& device) {
    return !IsBdrHighSpeedRecordingOn(device) && IsLedOffOn(device) &&
           IsSmoothTrayLoadingOn(device) && IsPeakPowerReducerOn(device);
}

int WriteModeRadioButton(std::uint8_t code) {
    switch (code) {
        case kWriteModeSurfaceQuality:
            return IDC_SETTING1_SURFACE_QUALITY;
        case kWriteModeWriteQuality:
            return IDC_SETTING1_WRITE_QUALITY;
        case kWriteModeOverSpeedProtection:
            return IDC_SETTING1_OVER_SPEED_PROTECTION;
        case kWriteModeSurfaceQualityHighSpeed:
            return IDC_SETTING1_SURFACE_QUALITY_HIGH_SPEED;
        // 0 means no radio button: RefreshWritingSettings then leaves Optimum Writing Speed and
        // all four buttons unticked.
        default:
            return 0;
    }
}

namespace {

// The first code of candidates whose radio button is ticked, else fallback.
std::uint8_t ChosenWriteMode(const ui::IDialogControls& controls,
                             std::initializer_list<std::uint8_t> candidates,
                             std::uint8_t fallback) {
    for (const std::uint8_t code : candidates) {
        if (controls.IsChecked(WriteModeRadioButton(code))) {
            return code;
        }
    }
    // Nothing is ticked when the user has just switched Optimum Writing Speed on, because the
    // refresh cleared the buttons while the drive reported the mode off. The fallback gives that
    // click a mode to write.
    return fallback;
}

}  // namespace

void CDialogSettingM07R::OnInitDialog() {
    AddToolTip(IDC_SETTING1_PEAK_POWER, IDS_TIP_PEAK_POWER);
    AddToolTip(IDC_SETTING1_VIDEO_AUDIO, IDS_TIP_VIDEO_AUDIO);
    AddToolTip(IDC_SETTING1_LED_OFF, IDS_TIP_LED_OFF);
    AddToolTip(IDC_SETTING1_BDR_HIGH_SPEED, IDS_TIP_BDR_HIGH_SPEED);
    AddToolTip(IDC_SETTING1_WRITE_QUALITY, IDS_TIP_WRITE_QUALITY);
    AddToolTip(IDC_SETTING1_SURFACE_QUALITY, IDS_TIP_SURFACE_QUALITY);
    AddToolTip(IDC_SETTING1_OVER_SPEED_PROTECTION, IDS_TIP_OVER_SPEED_PROTECTION);
    if (platform::GetUserDefaultLCID() == platform::kLocaleJapanese) {
        AddToolTip(IDC_SETTING1_SURFACE_QUALITY_HIGH_SPEED, IDS_TIP_SURFACE_QUALITY_HIGH_SPEED);
    }
    SetToolTipMaxWidth(kSettingsToolTipMaxWidth);
    // These are the controls that WriteUnderClaim compares and puts back. The medium list and the
    // save tick are not among them: they hold the user's choice, not an answer of the drive.
    SetDriveControls({IDC_SETTING1_PEAK_POWER, IDC_SETTING1_VIDEO_AUDIO, IDC_SETTING1_LED_OFF,
                      IDC_SETTING1_SMOOTH_TRAY, IDC_SETTING1_BDR_HIGH_SPEED,
                      IDC_SETTING1_OPTIMUM_SPEED, IDC_SETTING1_WRITE_QUALITY,
                      IDC_SETTING1_SURFACE_QUALITY_HIGH_SPEED, IDC_SETTING1_SURFACE_QUALITY,
                      IDC_SETTING1_OVER_SPEED_PROTECTION});

    ui::IDialogControls& controls = Controls();
    // The order of the entries matters: BD comes first for kMediumBd (0) and DVD second for
    // kMediumDvd (1), the values the selection is later compared with.
    controls.AddEntry(IDC_SETTING1_MEDIUM_LIST, resources::LoadStringText(IDS_BD_WRITE_SETTING));
    controls.AddEntry(IDC_SETTING1_MEDIUM_LIST, resources::LoadStringText(IDS_DVD_WRITE_SETTING));
    controls.Select(IDC_SETTING1_MEDIUM_LIST, kMediumBd);
    RefreshWritingSettings();
}

bool CDialogSettingM07R::OnCommand(int id, int notification) {
    const auto refresh = [this] { RefreshWritingSettings(); };
    switch (id) {
        case IDC_SETTING1_MEDIUM_LIST:
            // Showing the other medium writes nothing.
            if (notification == ui::CBN_SELCHANGE) {
                RefreshWritingSettings();
                return true;
            }
            return false;
        case IDC_SETTING1_SAVE:
            // The system group goes first: with Peak Power Reducer or the preset ticked it
            // switches BD-R high speed recording off, and the writing group then writes nothing. A
            // click on save thus sends the groups again with the new save flag.
            WriteUnderClaim(refresh, [this] {
                ApplySystemSettings();
                ApplyWritingSettings();
                RefreshWritingSettings();
            });
            return false;
        case IDC_SETTING1_PEAK_POWER:
        case IDC_SETTING1_VIDEO_AUDIO:
        case IDC_SETTING1_LED_OFF:
        case IDC_SETTING1_SMOOTH_TRAY:
            WriteUnderClaim(refresh, [this] {
                ApplySystemSettings();
                RefreshWritingSettings();
            });
            return false;
        default:
            WriteUnderClaim(refresh, [this] {
                ApplyWritingSettings();
                RefreshWritingSettings();
            });
            // "Optimum Writing Speed Feature Setting On" has a handler that does nothing.
            return id == IDC_SETTING1_OPTIMUM_SPEED && notification == ui::BN_CLICKED;
    }
}

void CDialogSettingM07R::ApplySystemSettings() {
    const ui::IDialogControls& controls = Controls();
    const bool save = controls.IsChecked(IDC_SETTING1_SAVE);
    // The preset sets all its parts itself, so the ticks of LED off, smooth tray loading and Peak
    // Power Reducer are not looked at.
    if (controls.IsChecked(IDC_SETTING1_VIDEO_AUDIO)) {
        SetHighSpeedDataRead(Device(), false, save);
        SetBdrHighSpeedRecording(Device(), false, save);
        SetPeakPowerReducer(Device(), true, save);
        SetLedOff(Device(), true, save);
        SetSmoothTrayLoading(Device(), true, save);
        return;
    }
    if (controls.IsChecked(IDC_SETTING1_PEAK_POWER)) {
        SetHighSpeedDataRead(Device(), false, save);
        SetBdrHighSpeedRecording(Device(), false, save);
        SetPeakPowerReducer(Device(), true, save);
    } else {
        // High speed data read and BD-R high speed recording stay as they are here. Leaving the
        // preset comes this way too: the refresh had cleared the Peak Power tick but kept LED off
        // and smooth tray loading ticked, so those two stay on and the reducer goes off.
        SetPeakPowerReducer(Device(), false, save);
    }
    SetLedOff(Device(), controls.IsChecked(IDC_SETTING1_LED_OFF), save);
    SetSmoothTrayLoading(Device(), controls.IsChecked(IDC_SETTING1_SMOOTH_TRAY), save);
}

void CDialogSettingM07R::ApplyWritingSettings() {
    const ui::IDialogControls& controls = Controls();
    const bool save = controls.IsChecked(IDC_SETTING1_SAVE);
    if (controls.IsChecked(IDC_SETTING1_VIDEO_AUDIO) ||
        controls.IsChecked(IDC_SETTING1_PEAK_POWER)) {
        return;
    }
    // This is written with DVD selected as well. The box is hidden then, but the refresh still
    // ticks it from the drive, so the drive's own value goes back.
    SetBdrHighSpeedRecording(Device(), controls.IsChecked(IDC_SETTING1_BDR_HIGH_SPEED), save);

    const bool optimum = controls.IsChecked(IDC_SETTING1_OPTIMUM_SPEED);
    const int medium = controls.GetSelection(IDC_SETTING1_MEDIUM_LIST);
    if (medium == kMediumBd) {
        const std::uint8_t code =
            optimum ? ChosenWriteMode(controls,
                                      {kWriteModeWriteQuality, kWriteModeSurfaceQualityHighSpeed,
                                       kWriteModeSurfaceQuality, kWriteModeOverSpeedProtection},
                                      kWriteModeWriteQuality)
                    : kWriteModeOff;
        // Page 0x09 carries both codes: the DVD code goes back as the drive has it.
        SetWriteModes(Device(), code, GetDvdWriteMode(Device()), save);
    } else if (medium == kMediumDvd) {
        // Write Quality is no candidate, as its button is hidden for DVD. If that hidden button is
        // the ticked one, or none is, the result is Surface Quality High Speed.
        const std::uint8_t code =
            optimum ? ChosenWriteMode(controls,
                                      {kWriteModeSurfaceQualityHighSpeed, kWriteModeSurfaceQuality,
                                       kWriteModeOverSpeedProtection},
                                      kWriteModeSurfaceQualityHighSpeed)
                    : kWriteModeOff;
        const std::uint8_t bdCode = GetBdWriteMode(Device());
        SetWriteModes(Device(), bdCode, code, save);
    }
}

void CDialogSettingM07R::RefreshWritingSettings() {
    ui::IDialogControls& controls = Controls();
    const bool bd = controls.GetSelection(IDC_SETTING1_MEDIUM_LIST) == kMediumBd;
    controls.Show({IDC_SETTING1_BDR_HIGH_SPEED, IDC_SETTING1_WRITE_QUALITY}, bd);

    const bool preset = IsVideoAudioPreset(Device());
    // The preset includes Peak Power Reducer, so while it is on this box is unticked and disabled.
    // The box is ticked when the reducer is on but the preset is incomplete, for example with
    // smooth tray loading off.
    const bool peakPower = !preset && IsPeakPowerReducerOn(Device());
    controls.Enable(IDC_SETTING1_PEAK_POWER, !preset);
    controls.SetCheck(IDC_SETTING1_PEAK_POWER, peakPower);
    controls.Enable(IDC_SETTING1_VIDEO_AUDIO, true);
    controls.Enable({IDC_SETTING1_LED_OFF, IDC_SETTING1_SMOOTH_TRAY}, !preset);
    controls.Enable(IDC_SETTING1_MEDIUM_LIST, true);
    const bool writable = !preset && !peakPower;
    controls.Enable({IDC_SETTING1_BDR_HIGH_SPEED, IDC_SETTING1_OPTIMUM_SPEED}, writable);
    const auto radios = {IDC_SETTING1_WRITE_QUALITY, IDC_SETTING1_SURFACE_QUALITY_HIGH_SPEED,
                         IDC_SETTING1_SURFACE_QUALITY, IDC_SETTING1_OVER_SPEED_PROTECTION};
    if (!writable) {
        controls.Enable(radios, false);
    } else {
        const std::uint8_t mode = bd ? GetBdWriteMode(Device()) : GetDvdWriteMode(Device());
        if (mode == kWriteModeOff) {
            controls.Enable(radios, false);
        } else if (mode <= kWriteModeSurfaceQualityHighSpeed) {
            controls.Enable(radios, true);
        }  // codes above 4 leave them as they are
    }

    controls.SetCheck(IDC_SETTING1_SMOOTH_TRAY, IsSmoothTrayLoadingOn(Device()));
    controls.SetCheck(IDC_SETTING1_VIDEO_AUDIO, IsVideoAudioPreset(Device()));
    controls.SetCheck(IDC_SETTING1_LED_OFF, IsLedOffOn(Device()));
    controls.SetCheck(IDC_SETTING1_BDR_HIGH_SPEED, IsBdrHighSpeedRecordingOn(Device()));

    // The mode is shown even when the group is locked: the buttons are then disabled but still
    // tell what the drive holds. A code without a button leaves Optimum Writing Speed and the
    // buttons unticked.
    const std::uint8_t mode = bd ? GetBdWriteMode(Device()) : GetDvdWriteMode(Device());
    controls.SetCheck(IDC_SETTING1_OPTIMUM_SPEED, false);
    controls.SetCheck(radios, false);
    if (const int radio = WriteModeRadioButton(mode); radio != 0) {
        controls.SetCheck(IDC_SETTING1_OPTIMUM_SPEED, true);
        controls.SetCheck(radio, true);
    }
    RememberShownState();
}

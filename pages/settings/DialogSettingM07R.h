// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// " Setting1 " (template 101): the system settings (Peak Power Reducer, the Video and Audio
// Mode preset, LED off, smooth tray loading) and the writing settings (BD-R high speed
// recording, the BD and DVD write modes). Each click writes its group and reads everything
// back.
#include <cstdint>

#include "pages/settings/SettingsPageLogic.h"

// Entries of the medium list.
inline constexpr int kMediumBd = 0;
inline constexpr int kMediumDvd = 1;

// The Video and Audio preset as the drive reports it: BD-R high speed recording off, LED off,
// smooth tray loading and Peak Power Reducer on, asked in this order (the page and
// halvern-drive both ask it so).
bool IsVideoAudioPreset(ScsiDevice& device);

// The radio button of write mode code 1 to 4; 0 for any other code.
int WriteModeRadioButton(std::uint8_t code);

class CDialogSettingM07R : public CSettingsPageLogic {
public:
    using CSettingsPageLogic::CSettingsPageLogic;

    void OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    void OnWindowPosChanged() override { RefreshWritingSettings(); }
    void OnDriveChanged() override { RefreshWritingSettings(); }

    // Re-reads the drive and sets every control.
    void RefreshWritingSettings();
    // Writes the System Setting group.
    void ApplySystemSettings();
    // Writes the Writing Mode Setting group (nothing while Peak Power Reducer or the Video
    // and Audio Mode is ticked).
    void ApplyWritingSettings();
};

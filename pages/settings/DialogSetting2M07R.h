// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// " Setting2 " (template 138): the reading mode and the Ambrisa read recovery. Every click
// writes the whole page to the drive and then reads everything back.
#include "pages/settings/SettingsPageLogic.h"

class CDialogSetting2M07R : public CSettingsPageLogic {
public:
    using CSettingsPageLogic::CSettingsPageLogic;

    void OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    void OnWindowPosChanged() override { RefreshReadingSettings(); }
    void OnDriveChanged() override { RefreshReadingSettings(); }

    // Re-reads the drive and sets every control.
    void RefreshReadingSettings();
    // Writes the page to the drive (after the confirmations it needs), then refreshes.
    void ApplyReadingSettings();
    // Shows the three reading-mode radio buttons with the drive's mode ticked.
    void ShowReadingModeOptions();
    // Handler of " ON": Perfect Mode, Master Mode and Real Time Ambrisa follow its tick.
    void OnAmbrisaOnClicked();
};

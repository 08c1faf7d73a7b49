// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/settings/UtilityDialogTn4.h"

#include "drive/DriveSettings.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/strings/StringIds.h"

void CUtilityDialogTn4::OnInitDialog() {
    AddToolTip(IDC_UTILITY_RESTORE_DEFAULTS, IDS_TIP_RESET);
    SetToolTipMaxWidth(kSettingsToolTipMaxWidth);
}

bool CUtilityDialogTn4::OnCommand(int id, int notification) {
    if (id == IDC_UTILITY_RESTORE_DEFAULTS && notification == ui::BN_CLICKED) {
        OnRestoreFactoryDefault();
        return true;
    }
    return false;
}

void CUtilityDialogTn4::OnRestoreFactoryDefault() {
    if (!Confirm(IDS_RESET_CONFIRMATION)) {
        return;
    }
    // The question is asked before the claim, so no other program waits on the user's answer.
    if (const CDriveClaim claim = Drive().ClaimForChange()) {
        RestoreFactoryDefaults(Device());
    }
}

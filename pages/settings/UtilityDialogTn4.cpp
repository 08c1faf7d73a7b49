#include "pages/settings/UtilityDialogTn4.h"

#include "drive/DriveSettings.h"

namespace {

constexpr std::uint32_t IDS_RESET_CONFIRMATION = 145;
constexpr std::uint32_t IDS_TIP_RESET = 146;

}  // namespace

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
    if (Confirm(IDS_RESET_CONFIRMATION)) {
        RestoreFactoryDefaults();
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// " Utility " (template 136): restores every feature setting of the drive to the factory
// defaults after a confirmation. Reads nothing from the drive.
#include "pages/settings/SettingsPageLogic.h"

class CUtilityDialogTn4 : public CSettingsPageLogic {
public:
    using CSettingsPageLogic::CSettingsPageLogic;

    void OnInitDialog() override;
    bool OnCommand(int id, int notification) override;

    // Asks first; OK sends the factory reset, Cancel sends nothing.
    void OnRestoreFactoryDefault();
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/windows/CdCheckWindowLook.h"

#include "platform/ui/LightPalette.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

void PrepareDiscPicture(ui::CQtDialogControls& controls, int pictureId) {
    if (QWidget* picture = controls.GetWidget(pictureId)) {
        picture->setAccessibleName(
            QString::fromStdString(resources::LoadString(IDS_A11Y_DISC_PICTURE)));
        ui::KeepLightWhereDark(*picture);
    }
}

void PrepareReport(ui::CQtDialogControls& controls, int reportId) {
    if (QWidget* report = controls.GetWidget(reportId)) {
        QString name = QString::fromStdString(resources::LoadString(IDS_RESULT_PREFIX));
        report->setAccessibleName(name.remove(u':').simplified());
        // The level colours (black for level A) and the default black are for a light face.
        ui::KeepLightWhereDark(*report);
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/windows/CdCheckWindowLook.h"

#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

void PrepareDiscPicture(ui::CQtDialogControls& controls, int pictureId) {
    if (QWidget* picture = controls.GetWidget(pictureId)) {
        picture->setAccessibleName(
            QString::fromStdString(resources::LoadString(IDS_A11Y_DISC_PICTURE)));
    }
}

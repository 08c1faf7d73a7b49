// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the page and the progress dialog of the CD check give their disc picture beyond the
// template: a name for assistive tools ("Disc picture").
#include "platform/ui/QtDialogControls.h"

void PrepareDiscPicture(ui::CQtDialogControls& controls, int pictureId);

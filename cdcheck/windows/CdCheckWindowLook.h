// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the page and the progress dialog of the CD check give their disc picture and report beyond
// the template: a name for assistive tools, and under a dark theme the light palette their
// fixed colours were chosen for.
#include "platform/ui/QtDialogControls.h"

// The picture of control pictureId: "Disc picture".
void PrepareDiscPicture(ui::CQtDialogControls& controls, int pictureId);
// The report of control reportId: "Result" (its first words).
void PrepareReport(ui::CQtDialogControls& controls, int reportId);

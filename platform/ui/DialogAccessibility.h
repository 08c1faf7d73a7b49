// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What assistive tools (screen readers, through Qt's accessibility bridge) read of a built
// dialog: radio buttons as radio buttons, and edits and custom controls named by their label.
#include "platform/ui/DialogBuilder.h"

class QLabel;

namespace ui {

// Makes Qt's accessibility layer describe button as the radio button it is: Qt takes a
// checkable button without Qt's own exclusivity for a check box.
void DescribeRadioButton(CRadioButtonControl& button);

// Makes host, the window or page a template is built on, read as a dialog (bAppWindow: as the
// application's window) while it is a window of its own, and as a pane inside another window.
void DescribeDialogHost(QWidget& host, bool bAppWindow);

// Makes label read as its text, and a blank one (whitespace only) as nothing: assistive tools
// take it for invisible.
void DescribeStaticText(QLabel& label);

// The static text that labels control index of built: the nearest one left of it whose rows
// reach its vertical middle, or the nearest one right above it; nullptr when there is none.
QWidget* FindLabelOf(const S_BUILT_DIALOG& built, std::size_t index);

// Makes every edit and custom control of built the buddy of its label, so assistive tools
// name it after the label's text.
void NameControlsByLabels(const S_BUILT_DIALOG& built);

}  // namespace ui

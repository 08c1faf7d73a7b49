// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What assistive tools (screen readers, through Qt's accessibility bridge) read of a built
// dialog, and what they can do with it: check boxes and radio buttons whose every action runs
// the click's handler, the page tabs with the current one selected, pictures as pictures,
// controls inside the group box that frames them, and edits, values and custom controls named
// by the label beside them.
#include "platform/ui/DialogBuilder.h"

class QAbstractButton;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabBar;

namespace ui {

// Makes Qt's accessibility layer describe button as the radio button it is: Qt takes a
// checkable button without Qt's own exclusivity for a check box.
void DescribeRadioButton(CRadioButtonControl& button);

// Makes every action an assistive tool can take on the check box (press, toggle) a click, so it
// reaches the click's handler: Qt's own toggle action only flips the box.
void DescribeCheckBox(QAbstractButton& button);

// Makes host, the window or page a template is built on, read as a dialog (bAppWindow: as the
// application's window) while it is a window of its own, and as a pane inside another window.
void DescribeDialogHost(QWidget& host, bool bAppWindow);

// Makes label read as its text, and a blank one (whitespace only) as nothing: assistive tools
// take it for invisible. A label with a buddy says which control it labels.
void DescribeStaticText(QLabel& label);

// Makes a read-only value read as read-only text named by its label, whose one line is its
// whole text.
void DescribeValueEdit(QLineEdit& edit);

// Makes a static frame that a page paints a picture into read as a picture.
void DescribePicture(QFrame& frame);

// Makes the tabs of bar read as page tabs of which the current one is selected.
void DescribeTabBar(QTabBar& bar);

// Tells assistive tools that the current tab of bar changed from previous to current.
void NotifyTabSelection(QTabBar& bar, int previous, int current);

// Tells assistive tools that the controls named with group's caption have new names.
void NotifyGroupCaptionChanged(QGroupBox& group);

// The name of a check box or radio button: its accessible name when set, else its text; for a
// control marked kControlNamedWithGroup, its group box's caption followed by its text.
QString ButtonAccessibleName(const QAbstractButton& button);

// The static text that labels control index of built: the nearest one left of it whose rows
// reach its vertical middle, or the nearest one right above it; nullptr when there is none.
QWidget* FindLabelOf(const S_BUILT_DIALOG& built, std::size_t index);

// Makes every edit, custom control and right-aligned value text of built the buddy of its
// label, so assistive tools name it after the label's text (or tie the two), and names an
// untitled group box after the first text inside it.
void NameControlsByLabels(const S_BUILT_DIALOG& built);

// The group box of built whose template rectangle holds control index, the innermost one;
// nullptr when none does.
QWidget* FindGroupBoxOf(const S_BUILT_DIALOG& built, std::size_t index);

// Makes every control the child of the group box that frames it, where it fits inside, so
// assistive tools read the box's caption with the controls in it. Positions on screen stay.
void PlaceControlsInGroupBoxes(S_BUILT_DIALOG& built);

}  // namespace ui

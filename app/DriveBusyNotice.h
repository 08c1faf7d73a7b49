// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's word that a change was not sent because another program holds the drive: a box
// that does not block, so the window (and the program holding the drive) go on meanwhile.
#include <string>

#include "drive/DriveClaim.h"

class QWidget;

namespace app {

// The text of the box in the interface's language; the holder's name is shown escaped.
std::string DriveBusyText(const S_DRIVE_BUSY& busy, bool japanese);

// Shows text in a box over parent that does not wait for the user; a box that is still open
// shows the new text instead of a second box opening.
void ShowDriveBusyBox(QWidget* parent, const std::string& text);

}  // namespace app

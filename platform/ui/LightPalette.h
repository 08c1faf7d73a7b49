// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The light palette that the dialogs' fixed colours (black and red texts, the report's level
// colours) were chosen for, for the few controls that draw them when the desktop's theme is dark.
#include <QPalette>

class QWidget;

namespace ui {

// True when the face (button) or base colour of palette is dark: a dark theme. A transparent
// base does not count.
bool IsDarkPalette(const QPalette& palette);

// A light grey face, a white base and black text, as the classic light desktops have them.
QPalette LightDialogPalette();

// Where widget's palette is dark, gives it the light palette (its own background filled with
// the light face) so that fixed colours chosen for a light face stay readable; true when it did.
bool KeepLightWhereDark(QWidget& widget);

}  // namespace ui

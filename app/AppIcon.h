// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application icon (IDI_APPLICATION_ICON): a disc over a dark tile, drawn at any size.
#include <QIcon>
#include <QPixmap>

namespace app {

// The application's id: the icon's name in the icon theme and the desktop entry's name.
inline constexpr const char* kApplicationId = "org.halvern.BDDriveUtility";

// The icon drawn at size x size pixels.
QPixmap ApplicationIconPixmap(int size);
// The icon at any size, each drawn when first needed.
QIcon ApplicationIcon();
// The installed theme icon (kApplicationId), or ApplicationIcon() where none is installed.
QIcon ThemedApplicationIcon();

}  // namespace app

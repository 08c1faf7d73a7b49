#pragma once
// The application icon (icon 128): a disc over a dark tile, drawn at any size.
#include <QIcon>
#include <QPixmap>

namespace app {

inline constexpr int IDI_APPLICATION_ICON = 128;

// The icon drawn at size x size pixels.
QPixmap ApplicationIconPixmap(int size);
// The icon at any size, each drawn when first needed.
QIcon ApplicationIcon();

}  // namespace app

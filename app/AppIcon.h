#pragma once
// The application icon (IDI_APPLICATION_ICON): a disc over a dark tile, drawn at any size.
#include <QIcon>
#include <QPixmap>

namespace app {

// The icon drawn at size x size pixels.
QPixmap ApplicationIconPixmap(int size);
// The icon at any size, each drawn when first needed.
QIcon ApplicationIcon();

}  // namespace app

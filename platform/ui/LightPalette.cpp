// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/LightPalette.h"

#include <QWidget>

namespace ui {

namespace {

// Below half lightness a colour counts as dark.
constexpr int kDarkLightness = 128;

}  // namespace

bool IsDarkPalette(const QPalette& palette) {
    // A transparent base (a value drawn like static text) shows the face behind it.
    const QColor base = palette.color(QPalette::Base);
    return palette.color(QPalette::Button).lightness() < kDarkLightness ||
           (base.alpha() != 0 && base.lightness() < kDarkLightness);
}

QPalette LightDialogPalette() {
    QPalette palette(QColor(0xF0, 0xF0, 0xF0));  // the face; the rest follows from it
    palette.setColor(QPalette::Base, Qt::white);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, Qt::black);
        palette.setColor(QPalette::Inactive, role, Qt::black);
    }
    return palette;
}

bool KeepLightWhereDark(QWidget& widget) {
    if (!IsDarkPalette(widget.palette())) {
        return false;
    }
    // A value drawn like static text (a transparent base) is drawn on the light face.
    QPalette light = LightDialogPalette();
    if (widget.palette().color(QPalette::Base).alpha() == 0) {
        light.setColor(QPalette::Base, light.color(QPalette::Button));
    }
    widget.setPalette(light);
    widget.setAutoFillBackground(true);
    return true;
}

}  // namespace ui

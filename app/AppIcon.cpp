// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppIcon.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <map>

namespace app {

// Paints the application icon with QPainter and wraps it in an icon engine that draws a square
// size once and keeps the pixmap for later requests. ApplicationIcon() hands out that engine, and
// ThemedApplicationIcon() passes it to the theme lookup as the fallback. The drawing works in
// 256-unit coordinates and goes from back to front, so the order of the shapes decides what covers
// what.
QPixmap ApplicationIconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 256-unit square.
    painter.scale(size / 256.0, size / 256.0);

    // Tile.
    QLinearGradient tile(0, 0, 0, 256);
    tile.setColorAt(0.0, QColor(0x2F, 0x4A, 0x8A));
    tile.setColorAt(1.0, QColor(0x14, 0x1E, 0x3C));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 40, 40);

    // Disc: silver with a rainbow sheen.
    const QPointF centre(128, 128);
    QRadialGradient silver(centre, 100);
    silver.setColorAt(0.0, QColor(0xF4, 0xF6, 0xFA));
    silver.setColorAt(1.0, QColor(0xB8, 0xC0, 0xCC));
    painter.setBrush(silver);
    painter.drawEllipse(centre, 100, 100);
    // Rainbow sheen: translucent sectors (cheaper to draw than a conical gradient).
    constexpr QRgb kSheen[] = {0xFF5050, 0xFFDC3C, 0x50DC78, 0x3CAAFF, 0xA05AFF, 0xFF5AC8};
    const QRectF discRect(centre.x() - 100, centre.y() - 100, 200, 200);
    for (int i = 0; i < 6; ++i) {
        // fromRgb() ignores the alpha bits and gives an opaque colour, so the translucency is set
        // separately.
        QColor colour = QColor::fromRgb(kSheen[i]);
        colour.setAlpha(70);
        painter.setBrush(colour);
        // Angles are in sixteenths of a degree: i = 0 starts at 30 degrees (480) and spans 60
        // (960), i = 5 starts at 330 and ends at 390, which closes the circle.
        painter.drawPie(discRect, (30 + i * 60) * 16, 60 * 16);
    }

    // Data area edge, hub and hole.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 150), 3));
    // With the brush off only the outline is drawn, and the sheen inside it stays visible.
    painter.drawEllipse(centre, 92, 92);
    painter.setPen(QPen(QColor(0x8A, 0x94, 0xA4), 3));
    painter.setBrush(QColor(0xDD, 0xE2, 0xEA));
    painter.drawEllipse(centre, 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1C, 0x2A, 0x52));
    painter.drawEllipse(centre, 14, 14);

    // Laser spot.
    QRadialGradient spot(QPointF(184, 160), 16);
    spot.setColorAt(0.0, QColor(0x60, 0x7C, 0xFF));
    // The same colour at alpha 0, so the spot fades out instead of ending in a hard edge.
    spot.setColorAt(1.0, QColor(0x60, 0x7C, 0xFF, 0));
    painter.setBrush(spot);
    painter.drawEllipse(QPointF(184, 160), 16, 16);
    return pixmap;
}

namespace {

// Draws the icon at the size asked for, the first time it is asked for.
class CApplicationIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // Goes through pixmap() so that painting shares its cache; the square picture is scaled to
        // fill rect.
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        static_cast<void>(mode);
        static_cast<void>(state);
        // The shorter side decides, so 48 x 32 gives 32. The floor of 1 keeps an empty size from
        // producing a null pixmap, which QPainter cannot paint on.
        const int side = std::max(1, std::min(size.width(), size.height()));
        auto found = m_pictures.find(side);
        if (found == m_pictures.end()) {
            found = m_pictures.emplace(side, ApplicationIconPixmap(side)).first;
        }
        return found->second;
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        static_cast<void>(mode);
        static_cast<void>(state);
        return {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}};
    }
    // The copy takes along the pixmaps drawn so far; QPixmap shares its data, so no pixels are
    // copied.
    QIconEngine* clone() const override { return new CApplicationIconEngine(*this); }
    QString key() const override { return QStringLiteral("HalvernApplicationIcon"); }

private:
    // Keyed by side length in pixels; entries stay as long as the engine does.
    std::map<int, QPixmap> m_pictures;
};

}  // namespace

QIcon ApplicationIcon() {
    // QIcon takes ownership of the engine.
    return QIcon(new CApplicationIconEngine);
}

QIcon ThemedApplicationIcon() {
    return QIcon::fromTheme(QString::fromLatin1(kApplicationId), ApplicationIcon());
}

}  // namespace app

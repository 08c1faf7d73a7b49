// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/status/ErrorIndicator.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>

#include "pages/status/StatusLogic.h"
#include "platform/ui/DialogBuilder.h"

namespace {

constexpr int kSegmentCount = 8;
constexpr int kSegmentTop = 2;
constexpr std::uint16_t kFull = 0xFF00;
constexpr std::uint16_t kHalf = 0x8000;

constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kGrey = 0xFF707070u;  // RGB(112,112,112)

QRgb Rgb(int red, int green, int blue) {
    return qRgb(red, green, blue);
}

void DrawRectangle(QImage& image, int left, int top, int right, int bottom, QRgb pen, QRgb brush) {
    if (right <= left || bottom <= top) {
        return;
    }
    const int x0 = std::max(left, 0);
    const int x1 = std::min(right, image.width());
    const int y0 = std::max(top, 0);
    const int y1 = std::min(bottom, image.height());
    for (int y = y0; y < y1; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const bool edgeRow = y == top || y == bottom - 1;
        for (int x = x0; x < x1; ++x) {
            line[x] = edgeRow || x == left || x == right - 1 ? pen : brush;
        }
    }
}

int Interpolate(std::uint16_t from, std::uint16_t to, int row, int rows) {
    if (rows <= 1) {
        return from;
    }
    return from + (static_cast<int>(to) - static_cast<int>(from)) * row / (rows - 1);
}

void GradientFillRectV(QImage& image, const S_TRIVERTEX& upperLeft, const S_TRIVERTEX& lowerRight) {
    const int left = upperLeft.x;
    const int top = upperLeft.y;
    const int right = lowerRight.x;
    const int bottom = lowerRight.y;
    if (right <= left || bottom <= top) {
        return;
    }
    const int rows = bottom - top;
    const int x0 = std::max(left, 0);
    const int x1 = std::min(right, image.width());
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
        const int row = y - top;
        const QRgb color = Rgb(Interpolate(upperLeft.red, lowerRight.red, row, rows) >> 8,
                               Interpolate(upperLeft.green, lowerRight.green, row, rows) >> 8,
                               Interpolate(upperLeft.blue, lowerRight.blue, row, rows) >> 8);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + x0, line + x1, color);
    }
}

struct S_VERTEX_PAIR {
    S_TRIVERTEX first;
    S_TRIVERTEX second;
};

// Base and highlight colours of every segment for a level colour.
void SetSegmentColors(std::array<S_VERTEX_PAIR, kSegmentCount>& upper,
                      std::array<S_VERTEX_PAIR, kSegmentCount>& lower, std::uint16_t red,
                      std::uint16_t green) {
    S_TRIVERTEX base{0, 0, red, green, 0, kFull};
    S_TRIVERTEX highlight{0, 0, kHalf, kHalf, 0, kFull};
    if (red != 0) {
        highlight = {0, 0, red, kHalf, kHalf, kFull};
    } else if (green != 0) {
        highlight = {0, 0, kHalf, green, kHalf, kFull};
    }
    const auto colour = [](S_TRIVERTEX& vertex, const S_TRIVERTEX& from) {
        vertex.red = from.red;
        vertex.green = from.green;
        vertex.blue = from.blue;
        vertex.alpha = from.alpha;
    };
    for (int k = 0; k < kSegmentCount; ++k) {
        colour(upper[k].first, base);
        colour(upper[k].second, highlight);
        colour(lower[k].first, highlight);
        colour(lower[k].second, base);
    }
}

}  // namespace

void PaintErrorIndicator(QImage& image, std::uint8_t level) {
    level = std::min<std::uint8_t>(level, kSegmentCount);
    const int width = image.width();
    const int height = image.height();

    // Frame and unlit segments: black outline, grey fill.
    DrawRectangle(image, 0, 0, width, height, kBlack, kGrey);
    const int segmentWidth = width / kSegmentCount;
    const int bottom = height - 2;
    const int middle = bottom / 2;
    std::array<S_VERTEX_PAIR, kSegmentCount> upper{};
    std::array<S_VERTEX_PAIR, kSegmentCount> lower{};
    for (int k = 0; k < kSegmentCount; ++k) {
        const int left = k * segmentWidth + 1;
        const int right = (k + 1) * segmentWidth - 1;
        DrawRectangle(image, left, kSegmentTop, right, bottom, kBlack, kGrey);
        upper[k].first.x = left;
        upper[k].first.y = kSegmentTop;
        upper[k].second.x = right;
        upper[k].second.y = middle;
        lower[k].first.x = left;
        lower[k].first.y = middle;
        lower[k].second.x = right;
        lower[k].second.y = bottom;
    }

    // Lit segments: level colour, then the two gradients (which cover the whole segment).
    // The level's colour is the status page's rule; the gradients run to its red and green.
    const std::uint32_t colour = IndicatorLevelColour(level);
    const QRgb levelColor =
        Rgb(static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
            static_cast<int>(colour & 0xFF));
    const auto red = static_cast<std::uint16_t>((colour >> 16) & 0xFF ? kFull : 0);
    const auto green = static_cast<std::uint16_t>((colour >> 8) & 0xFF ? kFull : 0);
    SetSegmentColors(upper, lower, red, green);
    for (int i = 0; i < level; ++i) {
        DrawRectangle(image, upper[i].first.x, kSegmentTop, lower[i].second.x, bottom, levelColor,
                      levelColor);
        GradientFillRectV(image, upper[i].first, upper[i].second);
        GradientFillRectV(image, lower[i].first, lower[i].second);
    }
}

QImage RenderErrorIndicator(QSize size, std::uint8_t level) {
    QImage image(size, QImage::Format_RGB32);
    PaintErrorIndicator(image, level);
    return image;
}

namespace {

// The indicator as assistive tools see it: a picture named by the label beside it, whose value
// (and description, which the AT-SPI bridge passes on) is the level and its word. A level meter
// with a numeric value would be read as a percentage, where 100 % is "Fatal".
class CErrorIndicatorAccessible final : public QAccessibleWidget {
public:
    explicit CErrorIndicatorAccessible(CErrorIndicator* indicator)
        : QAccessibleWidget(indicator, QAccessible::Graphic) {}

    QString text(QAccessible::Text type) const override {
        switch (type) {
            case QAccessible::Name:
                return Indicator()->AccessibleName();
            case QAccessible::Value:
            case QAccessible::Description:
                return Indicator()->AccessibleValue();
            default:
                return QAccessibleWidget::text(type);
        }
    }

private:
    CErrorIndicator* Indicator() const { return static_cast<CErrorIndicator*>(widget()); }
};

}  // namespace

CErrorIndicator::CErrorIndicator(QWidget* parent) : QWidget(parent) {
    // Registered ahead of any query, so Qt's description of a plain widget is never made.
    QAccessible::registerAccessibleInterface(new CErrorIndicatorAccessible(this));
    // Every pixel is painted; nothing of the parent shows through.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CErrorIndicator::SetLevel(int level) {
    const auto previous = m_nLevel;
    m_nLevel = static_cast<std::uint8_t>(std::clamp(level, 0, kSegmentCount));
    if (previous != m_nLevel && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString CErrorIndicator::AccessibleName() const {
    if (!accessibleName().isEmpty() || m_pNameLabel == nullptr) {
        return accessibleName();
    }
    return m_pNameLabel->text().simplified();
}

QString CErrorIndicator::AccessibleValue() const {
    QString value = QString::fromStdString(IndicatorLevelText(m_nLevel));
    const QString word = m_pWord != nullptr ? m_pWord->text().trimmed() : QString();
    if (!word.isEmpty()) {
        value += QStringLiteral(", ") + word;
    }
    return value;
}

void CErrorIndicator::paintEvent(QPaintEvent* event) {
    static_cast<void>(event);
    // Drawn at device resolution, so the rules hold for the screen's pixels at any scale.
    const qreal ratio = devicePixelRatioF();
    QImage image =
        RenderErrorIndicator(QSize(qRound(width() * ratio), qRound(height() * ratio)), m_nLevel);
    image.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPoint(0, 0), image);
}

bool RegisterErrorIndicatorClass() {
    return ui::RegisterCustomControlClass(
        kErrorIndicatorClassName, [](QWidget* parent) { return new CErrorIndicator(parent); });
}

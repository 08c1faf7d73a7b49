// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status page's quality indicator: eight segments, the first m_nLevel of them lit in
// green (levels 0-2), yellow (3-5) or red (6-8), the rest grey. No input, no text.
//
// The picture is computed pixel by pixel into an image and blitted unscaled, so it is exact at
// any toolkit style and never anti-aliased. Two drawing primitives are used, with these rules
// (coordinates in device pixels, right and bottom exclusive):
//   Rectangle(l, t, r, b, pen, brush): covers x = l..r-1, y = t..b-1; the one-pixel outline
//     (column l, column r-1, row t, row b-1) takes the pen colour, the inside the brush colour.
//     Nothing is drawn when r <= l or b <= t.
//   GradientFillRectV(v0, v1): fills x = v0.x..v1.x-1, y = v0.y..v1.y-1. Each 16-bit channel
//     runs linearly from v0's value on the top row to v1's value on the bottom row:
//     c(i) = c0 + (c1 - c0) * i / (rows - 1) for row i (integer division, truncating toward
//     zero; a single row takes c0), and is shown as its high byte (0xFF00 -> 255, 0x8000 -> 128).
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <cstdint>

// One gradient vertex: position, then 16-bit channels where 0xFF00 is full intensity.
struct S_TRIVERTEX {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    std::uint16_t alpha = 0;
};

// Draws the indicator at level (clamped to 8) over the whole of image, which must be of a
// 32-bit RGB format.
void PaintErrorIndicator(QImage& image, std::uint8_t level);
// The indicator's picture for a client area of size pixels.
QImage RenderErrorIndicator(QSize size, std::uint8_t level);

class CErrorIndicator : public QWidget {
public:
    explicit CErrorIndicator(QWidget* parent = nullptr);

    // Written by the status page (never above 8: larger values are clamped); the page repaints
    // the control afterwards.
    void SetLevel(int level);
    std::uint8_t GetLevel() const { return m_nLevel; }
    // The label whose text names the indicator, and the control whose text names the level in
    // words. Assistive tools read the indicator as a picture of that name whose value is the
    // level and its word ("2 of 8, Good"), never as a percentage.
    void SetNameLabel(QLabel* label) { m_pNameLabel = label; }
    void SetWordControl(QLineEdit* word) { m_pWord = word; }
    QString AccessibleName() const;
    QString AccessibleValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint8_t m_nLevel = 0;
    QPointer<QLabel> m_pNameLabel;
    QPointer<QLineEdit> m_pWord;
};

// Name of the custom control class of template 139's control 1022.
inline constexpr const char* kErrorIndicatorClassName = "CErrorIndicator";

// Makes "CErrorIndicator" known to the dialog builder, so templates create a CErrorIndicator
// for it. Repeated calls are harmless; true when the class is known afterwards.
bool RegisterErrorIndicatorClass();

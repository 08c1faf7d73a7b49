// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/image/PixelBuffer.h"

#include <algorithm>
#include <cmath>

namespace platform {

// Keeps pixels in one row-major array and paints solid shapes into it. An ellipse is cut into one
// horizontal span per row, the span is clipped to the buffer's columns, and its pixels are
// overwritten when the colour is opaque or blended one by one when it is not. Rows are clipped by
// the ellipse and columns by the span, so both steps are needed to stay inside the array. A size
// that is not positive leaves width, height and array at zero together.
CPixelBuffer::CPixelBuffer(int width, int height, Pixel fill) {
    if (width > 0 && height > 0) {
        m_nWidth = width;
        m_nHeight = height;
        m_vPixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    }
}

void CPixelBuffer::Fill(Pixel pixel) {
    std::fill(m_vPixels.begin(), m_vPixels.end(), pixel);
}

void CPixelBuffer::CopyFrom(const CPixelBuffer& source) {
    m_nWidth = source.m_nWidth;
    m_nHeight = source.m_nHeight;
    m_vPixels.assign(source.m_vPixels.begin(), source.m_vPixels.end());
}

Pixel BlendPixel(Pixel colour, Pixel destination) {
    const std::uint32_t alpha = colour >> 24;
    if (alpha == 0xFF) {
        return colour;
    }
    if (alpha == 0) {
        return destination;
    }
    // Adding 127 before dividing by 255 rounds to nearest: source 200 over 100 at alpha 128 gives
    // (25600 + 12700 + 127) / 255 = 150.
    auto channel = [&](int shift) {
        const std::uint32_t source = (colour >> shift) & 0xFF;
        const std::uint32_t under = (destination >> shift) & 0xFF;
        return ((source * alpha + under * (255 - alpha) + 127) / 255) << shift;
    };
    const std::uint32_t underAlpha = destination >> 24;
    // An opaque destination stays opaque: alpha 128 over 255 gives 128 + 127 = 255.
    const std::uint32_t outAlpha = alpha + (underAlpha * (255 - alpha) + 127) / 255;
    return (outAlpha << 24) | channel(16) | channel(8) | channel(0);
}

// Both ends are inclusive. The caller keeps y inside the buffer and passes a span that overlaps
// its columns; otherwise the clipped ends could cross and std::fill would get a reversed range.
void CPixelBuffer::FillSpan(int y, int first, int last, Pixel colour) {
    first = std::max(first, 0);
    last = std::min(last, m_nWidth - 1);
    Pixel* row = m_vPixels.data() + Index(0, y);
    if ((colour >> 24) == 0xFF) {
        std::fill(row + first, row + last + 1, colour);
        return;
    }
    for (int x = first; x <= last; ++x) {
        row[x] = BlendPixel(colour, row[x]);
    }
}

void CPixelBuffer::FillEllipse(int left, int top, int width, int height, Pixel colour) {
    if (width <= 0 || height <= 0 || IsEmpty()) {
        return;
    }
    const double radiusX = width / 2.0;
    const double radiusY = height / 2.0;
    const double centreX = left + radiusX;
    const double centreY = top + radiusY;
    const int firstRow = std::max(top, 0);
    const int lastRow = std::min(top + height - 1, m_nHeight - 1);
    for (int y = firstRow; y <= lastRow; ++y) {
        // Rows are sampled at their centre, y + 0.5. For a 4 x 4 box at (0, 0), row 0 gives dy =
        // -0.75 and a half span of about 1.32, so columns 1 to 2 are filled; row 1 gives columns 0
        // to 3.
        const double dy = (y + 0.5 - centreY) / radiusY;
        const double inside = 1.0 - dy * dy;
        if (inside < 0.0) {
            continue;
        }
        const double halfSpan = radiusX * std::sqrt(inside);
        // Pixels whose centre x + 0.5 lies within centreX +- halfSpan.
        const int first = static_cast<int>(std::ceil(centreX - halfSpan - 0.5));
        const int last = static_cast<int>(std::floor(centreX + halfSpan - 0.5));
        if (first <= last && last >= 0 && first < m_nWidth) {
            FillSpan(y, first, last, colour);
        }
    }
}

}  // namespace platform

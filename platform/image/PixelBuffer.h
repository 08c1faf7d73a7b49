// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A picture in memory as 32-bit ARGB pixels, row after row without padding, and the solid
// fills the program draws with. The window shows a buffer through a QImage that wraps its
// pixels (Format_ARGB32 has the same layout), the command line writes it as PNG.
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// One pixel, 0xAARRGGBB.
using Pixel = std::uint32_t;

inline constexpr Pixel kOpaqueBlack = 0xFF000000;

class CPixelBuffer {
public:
    CPixelBuffer() = default;
    // width x height pixels of fill; an empty buffer when either is not positive.
    CPixelBuffer(int width, int height, Pixel fill = kOpaqueBlack);

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    bool IsEmpty() const { return m_vPixels.empty(); }
    // Bytes from one row to the next.
    int Stride() const { return m_nWidth * static_cast<int>(sizeof(Pixel)); }

    // The pixel at (x, y); the caller keeps x and y inside the buffer.
    Pixel At(int x, int y) const { return m_vPixels[Index(x, y)]; }
    void Set(int x, int y, Pixel pixel) { m_vPixels[Index(x, y)] = pixel; }
    std::span<Pixel> Pixels() { return m_vPixels; }
    std::span<const Pixel> Pixels() const { return m_vPixels; }

    void Fill(Pixel pixel);
    // Makes this buffer a copy of source, reusing its memory when the size matches.
    void CopyFrom(const CPixelBuffer& source);
    // Fills the ellipse inscribed in the box (left, top, width, height), clipped to the
    // buffer: every pixel whose centre lies inside the ellipse. Not anti-aliased. The colour
    // is blended over the pixels by its alpha (0xFF replaces them). A box without area draws
    // nothing.
    void FillEllipse(int left, int top, int width, int height, Pixel colour);

    friend bool operator==(const CPixelBuffer&, const CPixelBuffer&) = default;

private:
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_nWidth) +
               static_cast<std::size_t>(x);
    }
    void FillSpan(int y, int first, int last, Pixel colour);

    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<Pixel> m_vPixels;
};

// colour over destination by colour's alpha ("source over"), each channel rounded.
Pixel BlendPixel(Pixel colour, Pixel destination);

}  // namespace platform

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's view of a pixel buffer: a QImage over the buffer's own pixels, without a copy.
// Only Qt code includes this header; the buffer must outlive the image and stay unchanged
// while it is painted.
#include <QImage>

#include "platform/image/PixelBuffer.h"

namespace platform {

inline QImage WrapPixelBuffer(const CPixelBuffer& buffer) {
    if (buffer.IsEmpty()) {
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(buffer.Pixels().data()), buffer.Width(),
                  buffer.Height(), buffer.Stride(), QImage::Format_ARGB32);
}

}  // namespace platform

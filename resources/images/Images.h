// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures compiled into the program, as the bytes of their image files.
#include <cstdint>
#include <span>

namespace resources {

// Bitmap 141, the disc of the CD check: a 311 x 173 24-bit PNG.
std::span<const std::uint8_t> DiscPicturePng();

}  // namespace resources

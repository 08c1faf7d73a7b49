// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PNG files through libpng, to and from a pixel buffer.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/image/PixelBuffer.h"

namespace platform {

// Decodes PNG bytes of any colour type into 8-bit ARGB pixels; false with the reason in error
// (picture is then left as it was).
bool DecodePng(std::span<const std::uint8_t> png, CPixelBuffer& picture, std::string& error);
bool ReadPngFile(const std::filesystem::path& path, CPixelBuffer& picture, std::string& error);

// Writes picture as an 8-bit PNG (RGB when every pixel is opaque, else RGBA) as a new file or
// over a regular one, through a temporary file beside it (platform::ReplaceFile); false with the
// reason in error. Nothing else is ever written or removed: a device, a FIFO, a folder or a
// symbolic link at path is refused.
bool WritePngFile(const std::filesystem::path& path, const CPixelBuffer& picture,
                  std::string& error);

}  // namespace platform

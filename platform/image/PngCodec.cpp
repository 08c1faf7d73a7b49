// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/image/PngCodec.h"

#include <png.h>

#include "platform/files/Files.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace platform {
namespace {

// The simplified libpng format whose bytes in memory make the Pixel 0xAARRGGBB.
constexpr png_uint_32 kPixelFormat =
    std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
// Has to keep the same byte order as kPixelFormat, since WritePngFile chooses the order of its
// packed bytes by this constant.
constexpr png_uint_32 kOpaqueFormat =
    std::endian::native == std::endian::little ? PNG_FORMAT_BGR : PNG_FORMAT_RGB;

// The picture has no pixel larger than this on either side (the program's pictures are small;
// a hostile file cannot make it allocate gigabytes).
constexpr png_uint_32 kMaxSide = 16384;

// Releases what libpng holds for the image on every return path. It keeps a reference, so it must
// be declared after the png_image, to be destroyed before it.
struct S_IMAGE_GUARD {
    png_image& image;
    ~S_IMAGE_GUARD() { png_image_free(&image); }
};

}  // namespace

// Decoding goes into a local buffer that replaces picture only at the end, which is how a failure
// halfway leaves the caller's picture alone.
bool DecodePng(std::span<const std::uint8_t> png, CPixelBuffer& picture, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const S_IMAGE_GUARD guard{image};
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        error = image.message;
        return false;
    }
    // The header is already parsed here but no pixel memory is allocated yet, so the size has to
    // be checked before the buffer is made. It also keeps the casts to int below in range.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide) {
        error = "the picture is " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " pixels";
        return false;
    }
    // Set between the two read calls: the first fills in the file's own format, and this one asks
    // the second to convert to the layout of Pixel.
    image.format = kPixelFormat;
    CPixelBuffer decoded(static_cast<int>(image.width), static_cast<int>(image.height));
    // No background is needed because the requested format keeps alpha, and no colour map because
    // it is not a mapped format. The stride counts components, which are single bytes here, so the
    // byte stride fits.
    if (png_image_finish_read(&image, nullptr, decoded.Pixels().data(), decoded.Stride(),
                              nullptr) == 0) {
        error = image.message;
        return false;
    }
    picture = std::move(decoded);
    return true;
}

bool ReadPngFile(const std::filesystem::path& path, CPixelBuffer& picture, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = ErrorText(errno);
        return false;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    return DecodePng(bytes, picture, error);
}

bool WritePngFile(const std::filesystem::path& path, const CPixelBuffer& picture,
                  std::string& error) {
    if (picture.IsEmpty()) {
        error = "the picture is empty";
        return false;
    }
    const std::span<const Pixel> pixels = picture.Pixels();
    // One pixel with alpha below 0xFF is enough to keep the alpha channel for the whole picture.
    const bool opaque = std::all_of(pixels.begin(), pixels.end(),
                                    [](Pixel pixel) { return (pixel >> 24) == 0xFF; });
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.Width());
    image.height = static_cast<png_uint_32>(picture.Height());
    image.format = kPixelFormat;
    const S_IMAGE_GUARD guard{image};
    std::vector<std::uint8_t> rows;
    const void* data = pixels.data();
    int stride = picture.Stride();
    if (opaque) {
        // Three bytes a pixel: the same colours without the alpha channel.
        image.format = kOpaqueFormat;
        // 0xFF112233 is packed as 33 22 11 in BGR order, or 11 22 33 in RGB order. Rows follow
        // each other without padding, so the stride becomes width * 3. The vector must live until
        // encoding is done, because data points into it.
        rows.reserve(pixels.size() * 3);
        for (const Pixel pixel : pixels) {
            const std::uint8_t red = (pixel >> 16) & 0xFF;
            const std::uint8_t green = (pixel >> 8) & 0xFF;
            const std::uint8_t blue = pixel & 0xFF;
            if (kOpaqueFormat == PNG_FORMAT_BGR) {
                rows.insert(rows.end(), {blue, green, red});
            } else {
                rows.insert(rows.end(), {red, green, blue});
            }
        }
        data = rows.data();
        stride = picture.Width() * 3;
    }
    // Encoded in memory first (asking for the size, then writing), so the file is only ever
    // written whole, as a new file replacing the old one.
    png_alloc_size_t size = 0;
    std::vector<std::uint8_t> encoded;
    // With a null buffer libpng only reports the needed size through size; the second call takes
    // that as the capacity. The 0 says that no conversion to 8 bits is wanted, as the samples are
    // 8-bit already.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, data, stride, nullptr) != 0) {
        encoded.resize(size);
        if (png_image_write_to_memory(&image, encoded.data(), &size, 0, data, stride, nullptr) ==
            0) {
            encoded.clear();
        }
    }
    // Failure of either call ends here: the first leaves encoded unfilled, the second clears it.
    // The reason is in image.message both times.
    if (encoded.empty()) {
        error = image.message;
        return false;
    }
    // The second call stores the number of bytes it really wrote in size, so the vector is set to
    // that length before the bytes are handed on.
    encoded.resize(size);
    return ReplaceFile(path.string(),
                       std::string_view(reinterpret_cast<const char*>(encoded.data()), size), 0666,
                       error);
}

}  // namespace platform

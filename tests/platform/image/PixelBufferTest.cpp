// SPDX-License-Identifier: GPL-3.0-or-later
// The pixel buffer's ellipse fills and the PNG files written and read through libpng.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image/PixelBuffer.h"
#include "platform/image/PngCodec.h"

namespace {

using platform::CPixelBuffer;
using platform::Pixel;

// Compares exact results: ellipse fills as character masks, blending channel by channel, and PNG
// files by writing a picture, reading it back and comparing whole buffers. Colours are 32-bit
// values with alpha in the top byte, then red, green and blue. The file tests share a fixture that
// gives each test a temporary folder. A failed read or decode must leave its target unchanged, so
// those tests start from a small target of known colour.
constexpr Pixel kWhite = 0xFFFFFFFF;
constexpr Pixel kRed = 0xFFFF0000;

// '#' where the pixel is colour, '.' elsewhere.
std::vector<std::string> Mask(const CPixelBuffer& buffer, Pixel colour) {
    // The match is exact, alpha included, so a pixel blended to a nearby colour shows as '.'.
    std::vector<std::string> rows;
    for (int y = 0; y < buffer.Height(); ++y) {
        std::string row;
        for (int x = 0; x < buffer.Width(); ++x) {
            row += buffer.At(x, y) == colour ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(PixelBufferTest, EllipseCoversThePixelsWhoseCentreIsInside) {
    CPixelBuffer buffer(8, 8, kWhite);
    // The centre is (4, 4) and the radius 3. Pixel (2, 1) has its centre at (2.5, 1.5): 1.5² +
    // 2.5² = 8.5, below 9, so it is filled; pixel (1, 1) gives 12.5 and stays white.
    buffer.FillEllipse(1, 1, 6, 6, kRed);  // a defect dot's size
    EXPECT_EQ(Mask(buffer, kRed), (std::vector<std::string>{
                                      "........",
                                      "..####..",
                                      ".######.",
                                      ".######.",
                                      ".######.",
                                      ".######.",
                                      "..####..",
                                      "........",
                                  }));

    // Clipped at the edges, without touching anything outside the buffer.
    CPixelBuffer corner(4, 4, kWhite);
    // With the centre at (0, 0) only the lower right quarter falls in the buffer: pixel (1, 2)
    // gives 8.5 and is filled, pixel (2, 2) gives 12.5 and is not.
    corner.FillEllipse(-3, -3, 6, 6, kRed);
    EXPECT_EQ(Mask(corner, kRed), (std::vector<std::string>{"###.", "###.", "##..", "...."}));
    corner.FillEllipse(-298, -298, 600, 600, kRed);  // far larger than the buffer
    EXPECT_EQ(corner, CPixelBuffer(4, 4, kRed));

    // Boxes without area, or wholly outside, draw nothing.
    CPixelBuffer untouched(4, 4, kWhite);
    // Zero width, negative height, a box starting right of the last column, and one ending at -3.
    // They share one buffer, so a stray pixel from any of them shows in the final comparison.
    for (const auto& [left, top, width, height] : std::vector<std::array<int, 4>>{
             {0, 0, 0, 4}, {0, 0, 4, -2}, {5, 0, 3, 3}, {-9, -9, 6, 6}}) {
        untouched.FillEllipse(left, top, width, height, kRed);
    }
    EXPECT_EQ(untouched, CPixelBuffer(4, 4, kWhite));
}

TEST(PixelBufferTest, TranslucentColourBlendsOverThePixels) {
    CPixelBuffer buffer(1, 1, 0xFF00F000);
    buffer.FillEllipse(0, 0, 1, 1, 0x60FF0000);
    const Pixel blended = buffer.At(0, 0);
    EXPECT_EQ(blended >> 24, 0xFFu);
    // Adding 127 before dividing by 255 rounds to nearest. With alpha 0x60 (96), red becomes (255
    // * 96 + 127) / 255 = 96 and green (240 * 159 + 127) / 255 = 150.
    EXPECT_EQ((blended >> 16) & 0xFF, (255u * 0x60 + 127) / 255);
    EXPECT_EQ((blended >> 8) & 0xFF, (0xF0u * (255 - 0x60) + 127) / 255);
    EXPECT_EQ(blended & 0xFF, 0u);
    // The first argument is the colour laid on top: alpha 0 keeps the pixel below whatever the
    // other bits say, alpha 0xFF replaces it.
    EXPECT_EQ(platform::BlendPixel(0x00123456, kWhite), kWhite);
    EXPECT_EQ(platform::BlendPixel(kRed, kWhite), kRed);
}

class PngFileTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    // Runs when the fixture object is built, once per test, so the folder exists again after an
    // earlier TearDown removed it. The process id keeps test programs running at the same time
    // apart.
    std::filesystem::path m_folder = [] {
        auto folder =
            std::filesystem::temp_directory_path() / ("halvern-png-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return folder;
    }();
};

TEST_F(PngFileTest, WrittenPicturesReadBackTheSame) {
    CPixelBuffer opaque(7, 3, 0xFF102030);
    opaque.FillEllipse(0, 0, 7, 3, 0xFFFFA500);
    CPixelBuffer translucent(2, 2, 0x80FF0000);
    translucent.Set(1, 1, 0x00000000);
    for (const CPixelBuffer* picture : {&opaque, &translucent}) {
        const auto path = m_folder / "picture.png";
        std::string error;
        ASSERT_TRUE(platform::WritePngFile(path, *picture, error)) << error;
        CPixelBuffer read;
        ASSERT_TRUE(platform::ReadPngFile(path, read, error)) << error;
        EXPECT_EQ(read, *picture);
    }
}

TEST_F(PngFileTest, FailuresSayWhy) {
    std::string error;
    const CPixelBuffer picture(2, 2, kWhite);
    EXPECT_FALSE(platform::WritePngFile(m_folder / "missing" / "x.png", picture, error));
    // The writer starts with a temporary file in the target's folder, so a missing folder already
    // fails at that step.
    EXPECT_EQ(error, "cannot create a temporary file in " + (m_folder / "missing").string() +
                         " (No such file or directory)");
    EXPECT_FALSE(platform::WritePngFile(m_folder / "empty.png", CPixelBuffer(), error));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "empty.png"));

    // Not a PNG, and a PNG cut short: refused with libpng's reason, the target left alone.
    ASSERT_TRUE(platform::WritePngFile(m_folder / "good.png", picture, error)) << error;
    std::ifstream file(m_folder / "good.png", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    CPixelBuffer target(1, 1, kRed);
    // The 40 bytes reach past the signature and header chunk (8 + 25 = 33 bytes), so the decoder
    // learns the picture's size but finds no complete data.
    for (const std::vector<std::uint8_t>& broken :
         {std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a'},
          std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 40),
          std::vector<std::uint8_t>{}}) {
        // Cleared so that a reason found below comes from this round's call.
        error.clear();
        EXPECT_FALSE(platform::DecodePng(broken, target, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(target, CPixelBuffer(1, 1, kRed));
    }
}

// The colour type the file was written with (byte 25, in the header chunk): 2 RGB, 6 RGBA.
int ColourTypeOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Signature 8 bytes, chunk length and type 8, width and height 8, bit depth 1: the colour type
    // is at index 25. A shorter file fails the read and gives -1, which matches no expected type.
    std::vector<char> head(26, 0);
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    return file ? static_cast<unsigned char>(head[25]) : -1;
}

// A picture keeps its alpha: any pixel short of opaque makes the file RGBA, and every alpha
// value reads back as written; only a wholly opaque picture is written without the channel.
TEST_F(PngFileTest, AlphaIsKeptWheneverAPixelIsNotOpaque) {
    struct Case {
        const char* name;
        CPixelBuffer picture;
        int colourType;
    };
    CPixelBuffer oneShort(3, 2, 0xFF336699);
    // The last pixel differs, by one alpha step, so a check that stops early or rounds would miss
    // it.
    oneShort.Set(2, 1, 0xFE336699);
    CPixelBuffer levels(4, 1, 0xFF000000);
    // White under alpha 0 must read back as white: the colour of an invisible pixel is kept too.
    levels.Set(0, 0, 0x00FFFFFF);
    levels.Set(1, 0, 0x01808080);
    levels.Set(2, 0, 0x7F10E020);
    const Case cases[] = {
        {"opaque", CPixelBuffer(3, 2, 0xFF336699), 2},
        {"every pixel half", CPixelBuffer(3, 2, 0x80FF0000), 6},
        {"one pixel short of opaque", oneShort, 6},
        {"alpha levels", levels, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = m_folder / "alpha.png";
        std::string error;
        ASSERT_TRUE(platform::WritePngFile(path, c.picture, error)) << error;
        EXPECT_EQ(ColourTypeOf(path), c.colourType);
        CPixelBuffer read;
        ASSERT_TRUE(platform::ReadPngFile(path, read, error)) << error;
        EXPECT_EQ(read, c.picture);
    }
}

// The decoder takes pictures up to 16384 pixels on either side and refuses larger ones,
// leaving the target as it was.
TEST_F(PngFileTest, DecoderRefusesPicturesBeyondItsSizeLimit) {
    struct Case {
        int width;
        int height;
        bool read;
    };
    for (const Case c : {Case{16384, 1, true}, Case{1, 16384, true}, Case{16385, 1, false},
                         Case{1, 16385, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const auto path = m_folder / "large.png";
        std::string error;
        // The size limit is the reader's alone: writing has to succeed even at 16385, or the
        // refusal below would not be tested.
        ASSERT_TRUE(platform::WritePngFile(path, CPixelBuffer(c.width, c.height, kRed), error))
            << error;
        CPixelBuffer target(1, 1, kWhite);
        EXPECT_EQ(platform::ReadPngFile(path, target, error), c.read) << error;
        if (c.read) {
            EXPECT_EQ(target, CPixelBuffer(c.width, c.height, kRed));
        } else {
            EXPECT_EQ(error, "the picture is " + std::to_string(c.width) + " x " +
                                 std::to_string(c.height) + " pixels");
            EXPECT_EQ(target, CPixelBuffer(1, 1, kWhite));
        }
    }
}

}  // namespace

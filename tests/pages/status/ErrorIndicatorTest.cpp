// SPDX-License-Identifier: GPL-3.0-or-later
// The indicator's pixels: frame, segments, outlines and the two gradients of lit segments.
#include "pages/status/ErrorIndicator.h"

#include <gtest/gtest.h>

#include <QPixmap>

#include <array>
#include <string>

#include "platform/ui/DialogBuilder.h"

namespace {

using Rgb = std::array<int, 3>;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGrey{112, 112, 112};

Rgb At(const QImage& image, int x, int y) {
    const QRgb pixel = image.pixel(x, y);
    return {qRed(pixel), qGreen(pixel), qBlue(pixel)};
}

struct S_LIT_COLORS {
    Rgb base;
    Rgb highlight;
};
constexpr S_LIT_COLORS kGreen{{0, 255, 0}, {128, 255, 128}};
constexpr S_LIT_COLORS kYellow{{255, 255, 0}, {255, 128, 128}};
constexpr S_LIT_COLORS kRed{{255, 0, 0}, {255, 128, 128}};

// Checks every pixel of an indicator image of width 156 (segments 19 pixels apart).
void ExpectIndicator(const QImage& image, int lit, const S_LIT_COLORS& colors) {
    const int width = image.width();
    const int height = image.height();
    ASSERT_EQ(width, 156);
    const int bottom = height - 2;
    const int middle = bottom / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            SCOPED_TRACE("x " + std::to_string(x) + " y " + std::to_string(y));
            const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const int k = (x - 1) / 19;
            const int left = k * 19 + 1;
            const int right = (k + 1) * 19 - 1;  // exclusive
            const bool inSegment =
                !frame && k < 8 && x >= left && x < right && y >= 2 && y < bottom;
            if (frame) {
                EXPECT_EQ(At(image, x, y), kBlack);
            } else if (!inSegment) {
                EXPECT_EQ(At(image, x, y), kGrey);  // gaps, row 1, the rows below, the strip
            } else if (k >= lit) {
                const bool outline = x == left || x == right - 1 || y == 2 || y == bottom - 1;
                EXPECT_EQ(At(image, x, y), outline ? kBlack : kGrey);
            } else {
                // Each row is one colour across the segment.
                EXPECT_EQ(At(image, x, y), At(image, left, y));
            }
        }
    }
    for (int k = 0; k < lit; ++k) {
        SCOPED_TRACE("segment " + std::to_string(k));
        const int x = k * 19 + 1;
        EXPECT_EQ(At(image, x, 2), colors.base);
        EXPECT_EQ(At(image, x, middle - 1), colors.highlight);
        EXPECT_EQ(At(image, x, middle), colors.highlight);
        EXPECT_EQ(At(image, x, bottom - 1), colors.base);
        // Linear in between: each channel moves monotonically from base to highlight and back.
        for (int c = 0; c < 3; ++c) {
            const int direction = colors.highlight[c] - colors.base[c];
            for (int y = 3; y < middle; ++y) {
                EXPECT_GE((At(image, x, y)[c] - At(image, x, y - 1)[c]) * direction, 0) << y;
            }
            for (int y = middle + 1; y < bottom; ++y) {
                EXPECT_LE((At(image, x, y)[c] - At(image, x, y - 1)[c]) * direction, 0) << y;
            }
        }
    }
}

TEST(ErrorIndicatorTest, LevelZeroIsEightGreySegmentsWithBlackOutlines) {
    ExpectIndicator(RenderErrorIndicator({156, 24}, 0), 0, kGreen);
}

TEST(ErrorIndicatorTest, LevelTwoLightsTwoGreenSegments) {
    const QImage image = RenderErrorIndicator({156, 24}, 2);
    ExpectIndicator(image, 2, kGreen);
    // Segment rectangles (1,2)-(18,22) and (20,2)-(37,22); the gradient splits at y = 11.
    EXPECT_EQ(At(image, 17, 10), kGreen.highlight);
    EXPECT_EQ(At(image, 18, 10), kGrey);
    EXPECT_EQ(At(image, 20, 11), kGreen.highlight);
    EXPECT_EQ(At(image, 39, 11), kBlack);  // third segment's outline
    // Exact points of the interpolation: a quarter and a half of the way.
    EXPECT_EQ(At(image, 5, 4), (Rgb{32, 255, 32}));
    EXPECT_EQ(At(image, 5, 6), (Rgb{64, 255, 64}));
    EXPECT_EQ(At(image, 5, 16), (Rgb{64, 255, 64}));
}

TEST(ErrorIndicatorTest, LevelThreeIsYellowWithALightRedBand) {
    const QImage image = RenderErrorIndicator({156, 24}, 3);
    ExpectIndicator(image, 3, kYellow);
    EXPECT_EQ(At(image, 44, 11), (Rgb{255, 128, 128}));
}

TEST(ErrorIndicatorTest, LevelEightLightsEveryRedSegment) {
    const QImage image = RenderErrorIndicator({156, 24}, 8);
    ExpectIndicator(image, 8, kRed);
    EXPECT_EQ(At(image, 150, 2), kRed.base);  // last segment (134,2)-(151,22)
    EXPECT_EQ(At(image, 151, 2), kGrey);
    // Levels above 8 draw as 8.
    EXPECT_EQ(RenderErrorIndicator({156, 24}, 200), image);
}

TEST(ErrorIndicatorTest, OddHeightKeepsTheMiddleTruncated) {
    // Height 25: bottom 23, middle 11.
    const QImage image = RenderErrorIndicator({156, 25}, 4);
    ExpectIndicator(image, 4, kYellow);
    EXPECT_EQ(At(image, 1, 22), kYellow.base);
    EXPECT_EQ(At(image, 1, 23), kGrey);
    EXPECT_EQ(At(image, 77, 22), kBlack);  // unlit segment 4's bottom outline
}

TEST(ErrorIndicatorTest, TinyAreasDrawOnlyWhatFits) {
    // Narrower than eight pixels: no segment has room, only the frame shows.
    const QImage narrow = RenderErrorIndicator({7, 24}, 8);
    EXPECT_EQ(At(narrow, 0, 5), kBlack);
    EXPECT_EQ(At(narrow, 3, 5), kGrey);
    const QImage flat = RenderErrorIndicator({156, 3}, 8);
    EXPECT_EQ(At(flat, 5, 1), kGrey);
    EXPECT_EQ(RenderErrorIndicator({0, 0}, 8).isNull(), true);
}

TEST(ErrorIndicatorTest, WidgetPaintsTheRenderedPicture) {
    CErrorIndicator indicator;
    indicator.resize(156, 24);
    EXPECT_EQ(indicator.GetLevel(), 0);
    indicator.SetLevel(12);
    EXPECT_EQ(indicator.GetLevel(), 8);
    indicator.SetLevel(-3);
    EXPECT_EQ(indicator.GetLevel(), 0);
    for (int level : {0, 3, 7}) {
        indicator.SetLevel(level);
        const QImage painted = indicator.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(painted, RenderErrorIndicator({156, 24}, static_cast<std::uint8_t>(level)))
            << level;
    }
}

TEST(ErrorIndicatorTest, RegisteredClassCreatesTheIndicator) {
    EXPECT_TRUE(RegisterErrorIndicatorClass());
    EXPECT_TRUE(RegisterErrorIndicatorClass());
    EXPECT_TRUE(ui::IsCustomControlClassRegistered("CErrorIndicator"));
}

// Every level lights that many segments in its colour: green up to 2, yellow from 3 to 5,
// red from 6, so both sides of each change of colour are drawn.
TEST(ErrorIndicatorTest, EveryLevelLightsItsSegmentsInItsColour) {
    const S_LIT_COLORS* colours[] = {&kGreen,  &kGreen, &kGreen, &kYellow, &kYellow,
                                     &kYellow, &kRed,   &kRed,   &kRed};
    for (int level = 0; level <= 8; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        ExpectIndicator(RenderErrorIndicator({156, 24}, static_cast<std::uint8_t>(level)), level,
                        *colours[level]);
    }
}

}  // namespace

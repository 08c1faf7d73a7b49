// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/model/CdCheckGraph.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "cdcheck/model/CdCheckGrade.h"
#include "platform/image/PngCodec.h"
#include "resources/images/Images.h"
#include "tests/cdcheck/model/PlainGraph.h"

namespace {

using Dot = CInspectionResult::CNgData;
using platform::CPixelBuffer;
using platform::Pixel;

constexpr Pixel kGreen = 0xFF00F000;
constexpr Pixel kOrange = 0xFFFFA500;
constexpr Pixel kRed = 0xFFFF0000;
constexpr Pixel kBlue = 0xFF0000FF;

struct S_POINT {
    int x;
    int y;
};

Pixel PixelAt(const CPixelBuffer& picture, S_POINT point) {
    return picture.At(point.x, point.y);
}

// Centre pixel of the dot of a disc radius at angle 0.
S_POINT DotCentre(double radius) {
    const S_PICTURE_POINT point = PicturePoint(PictureRadius(radius), 0.0);
    return {point.x + kDotSize / 2, point.y + kDotSize / 2};
}

void AddDefect(CInspectionResult& result, double radius, int level) {
    S_RAW_DATA sample{};
    sample.radius = radius;
    sample.level = level;
    sample.track = 1;
    sample.isMeasured = 1;
    result.AddSample(sample);
}

Pixel PictureAt(S_POINT point) {
    return PixelAt(GetDiscPicture(), point);
}

CPixelBuffer Draw(const CInspectionResult& result, bool showMarker = false) {
    CPixelBuffer target;
    DrawInspectionGraph(target, result, showMarker);
    return target;
}

class InspectionGraphTest : public ::testing::Test {
protected:
    void SetUp() override { m_result.Reset(); }
    CInspectionResult m_result;
};

TEST(DiscPictureTest, SizeFormatAndCentreHole) {
    const CPixelBuffer& picture = GetDiscPicture();
    ASSERT_EQ(picture.Width(), 311);
    ASSERT_EQ(picture.Height(), 173);
    // Decoded from the PNG resource, not the stand-in of a broken one; every pixel opaque.
    CPixelBuffer decoded;
    std::string error;
    ASSERT_TRUE(platform::DecodePng(resources::DiscPicturePng(), decoded, error)) << error;
    EXPECT_EQ(decoded, picture);
    for (const Pixel pixel : picture.Pixels()) {
        ASSERT_EQ(pixel >> 24, 0xFFu);
    }

    // The hole around the centre (152, 80) shows the background of the corners.
    const Pixel background = picture.At(0, 0);
    EXPECT_EQ(picture.At(310, 172), background);
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -8; dx <= 8; ++dx) {
            EXPECT_EQ(picture.At(152 + dx, 80 + dy), background) << dx << "," << dy;
        }
    }
    // The playing area is disc, not background, from 25 mm to 58 mm.
    for (double radius : {25.5, 40.0, 57.5}) {
        EXPECT_NE(PixelAt(picture, DotCentre(radius)), background) << radius;
    }
    // Beyond the disc's edge is background again.
    EXPECT_EQ(picture.At(305, 20), background);
}

TEST_F(InspectionGraphTest, ReplacesTheTargetWithThePicture) {
    CPixelBuffer small(10, 10, kBlue);
    DrawInspectionGraph(small, m_result, false);
    EXPECT_EQ(small, GetDiscPicture());

    // A target of the right size is overwritten in place, and a copy taken before keeps what
    // it showed.
    CPixelBuffer reused(311, 173, kBlue);
    const CPixelBuffer earlier = reused;
    const Pixel* memory = reused.Pixels().data();
    DrawInspectionGraph(reused, m_result, false);
    EXPECT_EQ(reused, GetDiscPicture());
    EXPECT_EQ(reused.Pixels().data(), memory);
    EXPECT_EQ(earlier.At(0, 0), kBlue);
}

TEST_F(InspectionGraphTest, DotIsFilledInItsLevelColour) {
    AddDefect(m_result, 40.0, kLevelB);
    AddDefect(m_result, 50.0, kLevelC);
    AddDefect(m_result, 30.0, kLevelD);
    const CPixelBuffer image = Draw(m_result);
    EXPECT_EQ(PixelAt(image, DotCentre(40.0)), kGreen);
    EXPECT_EQ(PixelAt(image, DotCentre(50.0)), kOrange);
    EXPECT_EQ(PixelAt(image, DotCentre(30.0)), kRed);
    // Not anti-aliased: the dot's corner pixel keeps the picture.
    const S_PICTURE_POINT corner = PicturePoint(PictureRadius(40.0), 0.0);
    EXPECT_EQ(image.At(corner.x, corner.y), PictureAt({corner.x, corner.y}));
}

TEST_F(InspectionGraphTest, LaterListsCoverEarlierOnes) {
    AddDefect(m_result, 45.0, kLevelD);
    AddDefect(m_result, 45.0, kLevelB);  // added later but painted first
    AddDefect(m_result, 35.0, kLevelB);
    AddDefect(m_result, 35.0, kLevelC);
    const CPixelBuffer image = Draw(m_result);
    EXPECT_EQ(PixelAt(image, DotCentre(45.0)), kRed);
    EXPECT_EQ(PixelAt(image, DotCentre(35.0)), kOrange);
}

TEST_F(InspectionGraphTest, RevealPositionHidesOuterDots) {
    AddDefect(m_result, 40.0, kLevelB);
    AddDefect(m_result, 45.0, kLevelB);
    AddDefect(m_result, 59.0, kLevelD);  // beyond 58 mm: u > 140

    m_result.revealPosition = kRevealAll;
    CPixelBuffer image = Draw(m_result);
    EXPECT_EQ(PixelAt(image, DotCentre(45.0)), kGreen);
    EXPECT_EQ(PixelAt(image, DotCentre(59.0)), PictureAt(DotCentre(59.0)));

    m_result.revealPosition = 200.0;
    EXPECT_EQ(PixelAt(Draw(m_result), DotCentre(59.0)), kRed);

    m_result.revealPosition = PictureRadius(40.0);  // shown at exactly its position
    image = Draw(m_result);
    EXPECT_EQ(PixelAt(image, DotCentre(40.0)), kGreen);
    EXPECT_EQ(PixelAt(image, DotCentre(45.0)), PictureAt(DotCentre(45.0)));

    m_result.revealPosition = PictureRadius(0.0);  // animation start: nothing yet
    EXPECT_EQ(Draw(m_result), GetDiscPicture());
}

TEST_F(InspectionGraphTest, RepeatedPointIsJudgedByTheEntryBeforeIt) {
    const S_POINT centre{250, 50};
    // The first entry is hidden; the second, at the same point, is skipped although visible.
    m_result.levelB = {Dot{247, 47, 6, 6, 100.0}, Dot{247, 47, 6, 6, 90.0}};
    m_result.revealPosition = 95.0;
    EXPECT_EQ(PixelAt(Draw(m_result), centre), PictureAt(centre));

    // Not consecutive: drawn again.
    m_result.levelB = {Dot{247, 47, 6, 6, 100.0}, Dot{10, 10, 6, 6, 0.0}, Dot{247, 47, 6, 6, 90.0}};
    EXPECT_EQ(PixelAt(Draw(m_result), centre), kGreen);

    // The same point in another list is that list's own first entry.
    m_result.levelB = {Dot{247, 47, 6, 6, 100.0}};
    m_result.levelD = {Dot{247, 47, 6, 6, 90.0}};
    EXPECT_EQ(PixelAt(Draw(m_result), centre), kRed);
}

int Blend(int source, int destination, int alpha) {
    return (source * alpha + destination * (255 - alpha) + 127) / 255;
}

TEST_F(InspectionGraphTest, MarkerIsBlendedOnTop) {
    const S_POINT onDisc = DotCentre(40.0);
    m_result.markerX = onDisc.x - 5;
    m_result.markerY = onDisc.y - 5;
    const S_POINT offDot = DotCentre(50.0);

    EXPECT_EQ(Draw(m_result, false), GetDiscPicture());

    AddDefect(m_result, 40.0, kLevelB);
    const CPixelBuffer image = Draw(m_result, true);
    const Pixel drawn = PixelAt(image, onDisc);
    auto channel = [](Pixel pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); };
    const int alpha = 0x60;
    EXPECT_EQ(drawn >> 24, 0xFFu);
    EXPECT_LE(std::abs(channel(drawn, 16) - Blend(255, channel(kGreen, 16), alpha)), 1);
    EXPECT_LE(std::abs(channel(drawn, 8) - Blend(0, channel(kGreen, 8), alpha)), 1);
    EXPECT_LE(std::abs(channel(drawn, 0) - Blend(0, channel(kGreen, 0), alpha)), 1);
    EXPECT_EQ(PixelAt(image, offDot), PictureAt(offDot));
}

TEST_F(InspectionGraphTest, SameImageAsOneEllipsePerEntry) {
    // Scattered and repeated points, points off and on the edges of the picture, odd sizes.
    std::mt19937 random(141);
    std::uniform_int_distribution<int> x(-12, 320);
    std::uniform_int_distribution<int> y(-12, 180);
    std::uniform_int_distribution<int> pick(0, 19);
    std::uniform_real_distribution<double> position(50.0, 150.0);
    for (std::vector<Dot>* list : {&m_result.levelB, &m_result.levelC, &m_result.levelD}) {
        for (int i = 0; i < 3000; ++i) {
            const int choice = pick(random);
            if (choice < 8 && !list->empty()) {
                list->push_back(list->at(random() % list->size()));
            } else if (choice == 8) {
                list->push_back(Dot{x(random), y(random), pick(random) - 3, pick(random) - 3,
                                    position(random)});
            } else {
                list->push_back(Dot{x(random), y(random), 6, 6, position(random)});
            }
        }
    }
    m_result.markerX = 300;
    m_result.markerY = -4;
    for (double reveal : {60.0, 120.0, 140.0}) {
        m_result.revealPosition = reveal;
        EXPECT_EQ(Draw(m_result, true), DrawPlainly(m_result, true)) << reveal;
    }
}

}  // namespace

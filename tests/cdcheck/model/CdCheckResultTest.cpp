// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/model/CdCheckResult.h"

#include <gtest/gtest.h>

#include <limits>

#include "cdcheck/model/CdCheckGrade.h"
#include "resources/strings/StringIds.h"

namespace {

S_RAW_DATA MeasuredSample(std::uint16_t primary, std::uint16_t secondary) {
    S_RAW_DATA sample{};
    sample.primaryCount = primary;
    sample.secondaryCount = secondary;
    sample.isMeasured = 1;
    return sample;
}

S_RAW_DATA WithMetrics(S_RAW_DATA sample, std::uint16_t x, std::uint16_t y, bool flagged) {
    sample.metricX = x;
    sample.metricY = y;
    sample.hasMetrics = flagged ? 1 : 0;
    return sample;
}

S_RAW_DATA Defect(double radius, int level, std::uint8_t track) {
    S_RAW_DATA sample = MeasuredSample(0, 0);
    sample.radius = radius;
    sample.level = level;
    sample.track = track;
    return sample;
}

TEST(ClassifySampleTest, RulesAndThresholds) {
    struct Case {
        const char* name;
        S_RAW_DATA sample;
        int level;
    };
    S_RAW_DATA substitute{};
    substitute.hasPosition = 1;
    substitute.hasMetrics = 1;
    const Case cases[] = {
        {"substitute sample", substitute, kLevelD},
        {"clean", MeasuredSample(0, 0), kLevelA},
        {"primary 25", MeasuredSample(25, 0), kLevelA},
        {"primary 26", MeasuredSample(26, 0), kLevelB},
        {"primary max", MeasuredSample(0xFFFF, 0), kLevelB},
        {"secondary 1", MeasuredSample(0, 1), kLevelC},
        {"secondary 15", MeasuredSample(100, 15), kLevelC},
        {"secondary 16", MeasuredSample(0, 16), kLevelD},
        {"secondary max", MeasuredSample(0, 0xFFFF), kLevelD},
        {"metrics heavy", WithMetrics(MeasuredSample(0, 0), 1141, 45, true), kLevelD},
        {"metrics heavy, y max", WithMetrics(MeasuredSample(0, 0), 1141, 0xFFFE, true), kLevelD},
        {"metrics x at limit", WithMetrics(MeasuredSample(26, 0), 1140, 45, true), kLevelB},
        {"metrics y below", WithMetrics(MeasuredSample(0, 0), 1141, 44, true), kLevelA},
        {"metrics not flagged", WithMetrics(MeasuredSample(0, 1), 1141, 45, false), kLevelC},
        {"metrics absent", WithMetrics(MeasuredSample(0, 0), 0xFFFF, 0xFFFF, false), kLevelA},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifySample(c.sample), c.level) << c.name;
    }
}

TEST(PictureProjectionTest, KnownRadiiAndAngles) {
    struct Case {
        double radius;
        double u;
        S_PICTURE_POINT point;
    };
    const Case cases[] = {
        {25.0, 60.0, {212, 61}},
        {40.0, 96.363636, {248, 49}},
        {58.0, 140.0, {292, 34}},
    };
    for (const Case& c : cases) {
        const double u = PictureRadius(c.radius);
        EXPECT_NEAR(u, c.u, 1e-6) << c.radius;
        EXPECT_EQ(PicturePoint(u, 0.0), c.point) << c.radius;
    }
    EXPECT_NEAR(PictureRadius(0.0), -0.60606, 1e-5);

    // Each product is cut towards zero on its own, with pi taken as 3.14159: at 180 degrees
    // u cos is -59.99999..., so x is 152 - 59.
    EXPECT_EQ(PicturePoint(60.0, 180.0), (S_PICTURE_POINT{93, 99}));
    EXPECT_EQ(PicturePoint(60.0, 90.0), (S_PICTURE_POINT{152, 105}));
    EXPECT_EQ(PicturePoint(60.0, 270.0), (S_PICTURE_POINT{152, 55}));
    EXPECT_EQ(PicturePoint(0.0, 45.0), (S_PICTURE_POINT{152, 80}));

    // Huge radii (from absurd calibration figures and reply addresses) clamp after the offset.
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    EXPECT_EQ(PicturePoint(1e300, 0.0).x, kMax);
    EXPECT_EQ(PicturePoint(1e300, 0.0).y, kMin);
    EXPECT_EQ(PicturePoint(-1e300, 0.0).x, kMin);
    EXPECT_EQ(PicturePoint(-1e300, 0.0).y, kMax);
    EXPECT_EQ(PicturePoint(2147483600.0, 0.0).x, kMax);  // in range before the offset only
}

TEST(InspectionResultTest, CreationValues) {
    const CInspectionResult fresh;
    EXPECT_TRUE(fresh.levelB.empty() && fresh.levelC.empty() && fresh.levelD.empty());
    EXPECT_EQ(fresh.worstLevel, 0);
    for (int level : fresh.trackWorstLevel) {
        EXPECT_EQ(level, 0);
    }
    EXPECT_EQ(fresh.maxTrack, 0);
    EXPECT_DOUBLE_EQ(fresh.revealPosition, 140.0);
    EXPECT_EQ(fresh.markerX, 0);
    EXPECT_EQ(fresh.markerY, 0);
    EXPECT_EQ(fresh.markerSize.width, 10);
    EXPECT_EQ(fresh.markerSize.height, 10);

    // The only test here that touches the process-wide instance.
    CInspectionResult& shared = GetInspectionResult();
    EXPECT_EQ(&shared, &GetInspectionResult());
    EXPECT_EQ(shared.worstLevel, 0);
    EXPECT_DOUBLE_EQ(shared.revealPosition, 140.0);
    EXPECT_TRUE(shared.levelB.empty());
}

// A drive that repeats one position for ever (replies that never advance) must not grow the
// lists; a dot at a known point shows again only when it shows earlier than the known one.
TEST(InspectionResultTest, RepeatedPointsAddNoDots) {
    CInspectionResult result;
    result.Reset();
    for (int i = 0; i < 100000; ++i) {
        result.AddSample(Defect(39.98, kLevelC, 2));
        result.AddSample(Defect(41.0, kLevelC, 2));
    }
    ASSERT_EQ(result.levelC.size(), 2u);
    const S_PICTURE_POINT known{result.levelC[0].x, result.levelC[0].y};
    ASSERT_EQ(known, (S_PICTURE_POINT{248, 49}));
    // The same point further out shows only when the known dot does: nothing new.
    ASSERT_EQ(PicturePoint(PictureRadius(40.0), 0.0), known);
    result.AddSample(Defect(40.0, kLevelC, 2));
    EXPECT_EQ(result.levelC.size(), 2u);
    // The same point further in shows earlier while the picture is revealed: a new dot.
    ASSERT_EQ(PicturePoint(PictureRadius(39.96), 0.0), known);
    result.AddSample(Defect(39.96, kLevelC, 2));
    EXPECT_EQ(result.levelC.size(), 3u);
    result.AddSample(Defect(40.0, kLevelB, 2));  // another level has its own dots
    EXPECT_EQ(result.levelB.size(), 1u);
    result.Reset();
    result.AddSample(Defect(40.0, kLevelC, 2));
    EXPECT_EQ(result.levelC.size(), 1u);
}

TEST(InspectionResultTest, AddSampleFillsTheListOfItsLevel) {
    CInspectionResult result;
    result.Reset();
    result.AddSample(Defect(25.0, kLevelB, 1));
    result.AddSample(Defect(40.0, kLevelC, 2));
    result.AddSample(Defect(58.0, kLevelD, 2));
    result.AddSample(Defect(58.0, kLevelD, 2));  // a repeat adds nothing to the picture
    result.AddSample(Defect(30.0, kLevelA, 3));  // not a defect: no dot, no level change

    ASSERT_EQ(result.levelB.size(), 1u);
    ASSERT_EQ(result.levelC.size(), 1u);
    ASSERT_EQ(result.levelD.size(), 1u);
    const CInspectionResult::CNgData& b = result.levelB[0];
    EXPECT_EQ(b.x, 212);
    EXPECT_EQ(b.y, 61);
    EXPECT_EQ(b.width, 6);
    EXPECT_EQ(b.height, 6);
    EXPECT_DOUBLE_EQ(b.position, 60.0);
    EXPECT_EQ(result.levelC[0].x, 248);
    EXPECT_EQ(result.levelC[0].y, 49);
    EXPECT_DOUBLE_EQ(result.levelD[0].position, 140.0);

    EXPECT_EQ(result.worstLevel, kLevelD);
    EXPECT_EQ(result.TrackWorstLevel(1), kLevelB);
    EXPECT_EQ(result.TrackWorstLevel(2), kLevelD);
    EXPECT_EQ(result.TrackWorstLevel(3), kLevelA);
    EXPECT_EQ(result.maxTrack, 0);  // the engine raises it, not AddSample
}

TEST(InspectionResultTest, WorstLevelsOnlyRise) {
    CInspectionResult result;
    result.Reset();
    result.AddSample(Defect(30.0, kLevelC, 5));
    result.AddSample(Defect(31.0, kLevelB, 5));
    EXPECT_EQ(result.worstLevel, kLevelC);
    EXPECT_EQ(result.trackWorstLevel[5], kLevelC);
}

TEST(InspectionResultTest, TrackLevelsStopAtTrack99) {
    CInspectionResult result;
    result.Reset();
    double radius = 30.0;  // a point of its own for each, so that every dot counts
    for (int track : {0, 99, 100, 200, 255}) {
        result.AddSample(Defect(radius, kLevelD, static_cast<std::uint8_t>(track)));
        radius += 1.0;
    }
    EXPECT_EQ(result.trackWorstLevel[0], kLevelD);
    EXPECT_EQ(result.trackWorstLevel[99], kLevelD);
    for (int track = 1; track < 99; ++track) {
        EXPECT_EQ(result.trackWorstLevel[track], kLevelA) << track;
    }
    // Tracks beyond the table still count for the disc and add their dots.
    EXPECT_EQ(result.worstLevel, kLevelD);
    EXPECT_EQ(result.levelD.size(), 5u);
    EXPECT_EQ(result.TrackWorstLevel(100), kLevelA);
    EXPECT_EQ(result.TrackWorstLevel(-1), kLevelA);
}

TEST(InspectionResultTest, ResetClearsTheCheckButKeepsThePicture) {
    CInspectionResult result;
    result.AddSample(Defect(30.0, kLevelB, 1));
    result.AddSample(Defect(31.0, kLevelC, 1));
    result.AddSample(Defect(32.0, kLevelD, 2));
    result.maxTrack = 2;
    result.revealPosition = 77.5;
    result.markerX = 12;
    result.markerY = 34;

    result.Reset();
    EXPECT_TRUE(result.levelB.empty() && result.levelC.empty() && result.levelD.empty());
    EXPECT_EQ(result.levelD.capacity(), 0u);
    EXPECT_EQ(result.worstLevel, kLevelA);
    for (int level : result.trackWorstLevel) {
        EXPECT_EQ(level, kLevelA);
    }
    EXPECT_EQ(result.maxTrack, 0);
    EXPECT_DOUBLE_EQ(result.revealPosition, 77.5);
    EXPECT_EQ(result.markerX, 12);
    EXPECT_EQ(result.markerY, 34);

    // A report after a reset with nothing added reads level A, "Good condition."
    EXPECT_EQ(LevelNameId(result.worstLevel), IDS_LEVEL_A);
    EXPECT_EQ(LevelConditionId(result.worstLevel), IDS_CONDITION_GOOD);
}

TEST(LevelGradeTest, VocabularyOfEachLevel) {
    struct Case {
        int level;
        std::uint32_t name, letter, report, dot, condition;
    };
    const Case cases[] = {
        {-1, 230, 174, 0x000000, 0x00000000, 172},
        {1, 231, 173, 0x00F000, 0xFF00F000, 164},
        {2, 241, 144, 0xFFA500, 0xFFFFA500, 163},
        {3, 242, 127, 0xFF0000, 0xFFFF0000, 161},
        // Any other level reads the row of level A.
        {0, 230, 174, 0x000000, 0x00000000, 172},
        {4, 230, 174, 0x000000, 0x00000000, 172},
        {-2, 230, 174, 0x000000, 0x00000000, 172},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LevelNameId(c.level), c.name) << c.level;
        EXPECT_EQ(LevelLetterId(c.level), c.letter) << c.level;
        EXPECT_EQ(LevelReportColour(c.level), c.report) << c.level;
        EXPECT_EQ(LevelDotColour(c.level), c.dot) << c.level;
        EXPECT_EQ(LevelConditionId(c.level), c.condition) << c.level;
    }
}

}  // namespace

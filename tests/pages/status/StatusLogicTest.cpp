// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/status/StatusLogic.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusLogicTest, QualityLevelBounds) {
    struct Case {
        std::uint32_t errors, transferred;
        int level;
    } cases[] = {
        {0, 0, 0},
        {5, 0, 0},
        {0, 100, 0},
        {1, 10000, 1},
        {1, 8000, 2},
        {1, 4000, 3},
        {1, 1905, 3},
        {1, 1904, 4},
        {1, 866, 4},
        {1, 865, 5},
        {1, 377, 5},
        {1, 376, 6},
        {1, 126, 6},
        {1, 125, 7},
        {4, 100, 8},
        {1, 1, 8},
        {0xFFFFFFFF, 0xFFFFFFFF, 8},
        {1, 0xFFFFFFFF, 1},
    };
    for (const Case& c : cases) {
        AmbrisaCounters counters;
        counters.errorSectorCount = c.errors;
        counters.transferredSectorCount = c.transferred;
        EXPECT_EQ(ComputeQualityLevel(counters), c.level) << c.errors << "/" << c.transferred;
    }
}

TEST(StatusLogicTest, QualityWords) {
    const std::uint32_t expected[] = {166, 167, 168, 169, 169, 169, 170, 170, 171};
    for (int level = 0; level <= 8; ++level) {
        EXPECT_EQ(QualityWordId(level), expected[level]) << level;
    }
}

TEST(StatusLogicTest, TimeCodes) {
    EXPECT_EQ(FormatTimeCode(18000), "04:00:00");
    EXPECT_EQ(FormatTimeCode(1152000), "00:00:00");
    EXPECT_EQ(FormatTimeCode(4500 * 255 + 75 * 59 + 74), "255:59:74");
    EXPECT_EQ(FormatTimeCode(76), "00:01:01");
}

}  // namespace

namespace {

AmbrisaCounters Counters(std::uint32_t errors, std::uint32_t transferred) {
    AmbrisaCounters counters;
    counters.errorSectorCount = errors;
    counters.transferredSectorCount = transferred;
    return counters;
}

// Every bound between two levels on both sides: a ratio equal to the bound takes the higher
// level, the nearest ratio below it the lower one. Each bound is an exact fraction p/q; just
// below it is (p * k - 1) / (q * k) with q * k as large as 32 bits allow.
TEST(StatusLogicTest, EachBoundSeparatesTwoLevels) {
    struct Case {
        std::uint32_t p, q;
        int levelAt;
    } cases[] = {
        {1, 8000, 2},         // 0.000125
        {1, 4000, 3},         // 0.00025
        {21, 40000, 4},       // 0.000525
        {231, 200000, 5},     // 0.001155
        {5313, 2000000, 6},   // 0.0026565
        {15939, 2000000, 7},  // 0.0079695
        {15939, 500000, 8},   // 0.031878
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p) + "/" + std::to_string(c.q));
        const std::uint32_t k = 4000000000u / c.q;
        EXPECT_EQ(ComputeQualityLevel(Counters(c.p, c.q)), c.levelAt);
        EXPECT_EQ(ComputeQualityLevel(Counters(c.p * k, c.q * k)), c.levelAt);
        EXPECT_EQ(ComputeQualityLevel(Counters(c.p * k - 1, c.q * k)), c.levelAt - 1);
    }
    // The lowest level needs an error at all; the highest holds up to every sector failing.
    EXPECT_EQ(ComputeQualityLevel(Counters(1, 0xFFFFFFFFu)), 1);
    EXPECT_EQ(ComputeQualityLevel(Counters(0, 0xFFFFFFFFu)), 0);
    EXPECT_EQ(ComputeQualityLevel(Counters(1, 31)), 8);
    EXPECT_EQ(ComputeQualityLevel(Counters(1, 32)), 7);
}

// The word, the indicator's colour and the word's colour of every level, so that each change
// of colour is seen from both sides: green to yellow between 2 and 3, yellow to red between 5
// and 6, the word red only at 8.
TEST(StatusLogicTest, WordAndColoursOfEveryLevel) {
    struct Case {
        int level;
        std::uint32_t wordId;
        std::uint32_t indicator;
        std::uint32_t word;
    } cases[] = {
        {0, 166, 0x00FF00, 0x000000}, {1, 167, 0x00FF00, 0x000000}, {2, 168, 0x00FF00, 0x000000},
        {3, 169, 0xFFFF00, 0x000000}, {4, 169, 0xFFFF00, 0x000000}, {5, 169, 0xFFFF00, 0x000000},
        {6, 170, 0xFF0000, 0x000000}, {7, 170, 0xFF0000, 0x000000}, {8, 171, 0xFF0000, 0xFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(QualityWordId(c.level), c.wordId);
        EXPECT_EQ(IndicatorLevelColour(c.level), c.indicator);
        EXPECT_EQ(QualityWordColour(c.level), c.word);
    }
}

}  // namespace

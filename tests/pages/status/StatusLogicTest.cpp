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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/report/CdCheckReport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/locale/Locale.h"

namespace {

using ui::S_COLOR;
using ui::S_TEXT_RUN;

// Checks the inspection report as a list of text runs, each with a colour or none, and separately
// the integer formatting of FormatIntegers. The fixture starts from a reset result; a test then
// sets levels and maxTrack, builds the report and compares runs by index. The order is label, disc
// level, condition text, two runs for each track up to maxTrack, and a closing line break. So n
// tracks give 4 + 2n runs: ten for three tracks, four for none.
const S_COLOR kBlack{0, 0, 0};
const S_COLOR kGreen{0, 240, 0};
const S_COLOR kOrange{255, 165, 0};
const S_COLOR kRed{255, 0, 0};

const std::string kGood = "Good condition.\r\n";
const std::string kLowStart = "Low condition. The disc remains";

// No colour is not the same as black: labels are expected with nullopt, the letter A with kBlack,
// and comparing the runs tells the two apart.
S_TEXT_RUN Plain(std::string text) {
    return {std::move(text), std::nullopt};
}
S_TEXT_RUN Coloured(std::string text, S_COLOR color) {
    return {std::move(text), color};
}

class InspectionReportTest : public ::testing::Test {
protected:
    InspectionReportTest() { m_result.Reset(); }

    // The report of a result with worst level worst, tracks up to maxTrack and these tracks'
    // worst levels.
    std::vector<S_TEXT_RUN> Report(int worst, int maxTrack,
                                   std::initializer_list<std::pair<int, int>> trackLevels) {
        m_result.worstLevel = worst;
        m_result.maxTrack = maxTrack;
        for (const auto& [track, level] : trackLevels) {
            // The track number indexes the table directly, so tests name no track above 99 here,
            // though maxTrack may go higher. Tracks not named keep their value from Reset().
            m_result.trackWorstLevel[track] = level;
        }
        return BuildInspectionReport(m_result);
    }

    platform::CScopedLocaleOverride m_english{platform::kLocaleEnglish};
    CInspectionResult m_result;
};

TEST_F(InspectionReportTest, DiscWithThreeTracksGivesEveryPieceInOrderWithItsColour) {
    const std::vector<S_TEXT_RUN> pieces =
        Report(kLevelC, 3, {{1, kLevelA}, {2, kLevelC}, {3, kLevelB}});

    // ASSERT rather than EXPECT, because the lines below index the runs and would read past the
    // end of a shorter list.
    ASSERT_EQ(pieces.size(), 10u);
    EXPECT_EQ(pieces[0], Plain("Result : "));
    EXPECT_EQ(pieces[1], Coloured("Level C\r\n", kOrange));
    EXPECT_FALSE(pieces[2].color);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the sentence open.
    EXPECT_EQ(pieces[2].text.rfind(kLowStart, 0), 0u) << pieces[2].text;
    EXPECT_EQ(pieces[3], Plain("\r\n  Track 01 \t: "));
    EXPECT_EQ(pieces[4], Coloured("A", kBlack));
    EXPECT_EQ(pieces[5], Plain("\r\n  Track 02 \t: "));
    EXPECT_EQ(pieces[6], Coloured("C", kOrange));
    EXPECT_EQ(pieces[7], Plain("\r\n  Track 03 \t: "));
    EXPECT_EQ(pieces[8], Coloured("B", kGreen));
    EXPECT_EQ(pieces[9], Plain("\r\n"));
}

TEST_F(InspectionReportTest, ResetResultGivesLevelAInBlackAndNoTrackLine) {
    const std::vector<S_TEXT_RUN> expected = {Plain("Result : "), Coloured("Level A\r\n", kBlack),
                                              Plain(kGood), Plain("\r\n")};
    EXPECT_EQ(BuildInspectionReport(m_result), expected);
}

TEST_F(InspectionReportTest, LevelDDiscIsRedWithTheBadConditionText) {
    S_RAW_DATA substitute{};  // a substitute sample: level D
    substitute.radius = 30.0;
    substitute.track = 1;
    substitute.level = kLevelD;
    // Here the disc's worst level and the track's letter both come from the sample, not from
    // values written by Report().
    m_result.AddSample(substitute);
    m_result.maxTrack = 1;

    const std::vector<S_TEXT_RUN> pieces = BuildInspectionReport(m_result);
    ASSERT_EQ(pieces.size(), 6u);
    EXPECT_EQ(pieces[1], Coloured("Level D\r\n", kRed));
    EXPECT_EQ(pieces[2].text.rfind("Bad condition.", 0), 0u);
    EXPECT_EQ(pieces[4], Coloured("D", kRed));
}

TEST_F(InspectionReportTest, TrackBelowTheFirstTrackStillGetsItsLineWithLetterA) {
    // A disc starting at track 2: nothing was recorded for track 1.
    const std::vector<S_TEXT_RUN> pieces = Report(kLevelB, 2, {{2, kLevelB}});
    ASSERT_EQ(pieces.size(), 8u);
    EXPECT_EQ(pieces[3], Plain("\r\n  Track 01 \t: "));
    EXPECT_EQ(pieces[4], Coloured("A", kBlack));
    EXPECT_EQ(pieces[6], Coloured("B", kGreen));
}

TEST_F(InspectionReportTest, TrackNumbersPastTheTableReadAsLevelA) {
    const std::vector<S_TEXT_RUN> pieces = Report(kLevelD, 101, {{99, kLevelD}});
    // Track n has its label at 3 + 2 * (n - 1) and its letter one after it, so track 99 is at 199
    // and 200 of the 206 runs.
    ASSERT_EQ(pieces.size(), 3u + 2u * 101u + 1u);
    EXPECT_EQ(pieces[3 + 2 * 98], Plain("\r\n  Track 99 \t: "));
    EXPECT_EQ(pieces[4 + 2 * 98], Coloured("D", kRed));
    // Two digits are a minimum width: 100 is written in full.
    EXPECT_EQ(pieces[3 + 2 * 99], Plain("\r\n  Track 100 \t: "));
    EXPECT_EQ(pieces[4 + 2 * 99], Coloured("A", kBlack));
    EXPECT_EQ(pieces[4 + 2 * 100], Coloured("A", kBlack));
}

TEST_F(InspectionReportTest, ReportFollowsTheUserLanguage) {
    // Replaces the fixture's English until the test body ends, and is destroyed before the
    // fixture's own override.
    const platform::CScopedLocaleOverride japanese(platform::kLocaleJapanese);
    m_result.maxTrack = 1;
    const std::vector<S_TEXT_RUN> pieces = BuildInspectionReport(m_result);
    ASSERT_EQ(pieces.size(), 6u);
    EXPECT_EQ(pieces[3].text, "\r\n  トラック 01 \t: ");
}

TEST(FormatIntegersTest, FormatsTheConversionsOfTheStringTable) {
    struct S_CASE {
        const char* format;
        std::initializer_list<long long> values;
        const char* expected;
    };
    // A sign counts towards the width, so -4 in %03d gives -04 and -3 in %02d needs no zero.
    // Conversions other than %d are copied as they stand and use up no value, which is why the 1
    // reaches the %d after %s and %x.
    const S_CASE cases[] = {
        {"Track No. %d / %d", {3, 12}, "Track No. 3 / 12"},
        {"(Remaining time %02d:%02d ...)", {9, 15}, "(Remaining time 09:15 ...)"},
        {"(Remaining time %02d:%02d ...)", {100, 0}, "(Remaining time 100:00 ...)"},
        {"%02d", {-3}, "-3"},
        {"%03d|%3d", {-4, 7}, "-04|  7"},
        {"100%% %d", {5}, "100% 5"},
        {"%s %x %d", {1}, "%s %x 1"},
        {"%d and %d", {1}, "1 and %d"},  // no value left: kept literally
        {"trailing %", {}, "trailing %"},
    };
    for (const S_CASE& c : cases) {
        EXPECT_EQ(FormatIntegers(c.format, c.values), c.expected) << c.format;
    }
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/progress/CdCheckProgress.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/locale/Locale.h"

namespace {

// Feeds progress objects a message number with two parameters, as a run would, and checks the
// English line, time, percentage and end state they then report. The fixture's locale override is
// in force during each test, because the expected lines are English. One test carries a single
// object through a run, so its later checks rest on earlier messages; the other sends nothing but
// the end message.
class InspectionProgressTest : public ::testing::Test {
protected:
    platform::CScopedLocaleOverride m_english{platform::kLocaleEnglish};
};

TEST_F(InspectionProgressTest, MessagesOfARunBecomeTheLinesTheFrontEndsShow) {
    CInspectionProgress progress;
    EXPECT_EQ(progress.Line(), "Insert audio CD.");
    EXPECT_EQ(progress.Time(), "");
    EXPECT_EQ(progress.Percent(), 0);
    EXPECT_FALSE(progress.HasEnded());

    EXPECT_TRUE(progress.Apply(0x8101, 0, 0));
    EXPECT_EQ(progress.Line(), "Reading disc information...");
    // Track 3 of 12: the low byte is the track, the next one the last track.
    EXPECT_TRUE(progress.Apply(0x8101, 1, 3 + 12 * 256));
    EXPECT_EQ(progress.Line(), "Track No. 3 / 12");
    // 65 seconds are 1 * 60 + 5, shown as 01:05 with both parts padded to two digits.
    EXPECT_TRUE(progress.Apply(0x8102, 65, 0));
    EXPECT_EQ(progress.Time(), "(Remaining time 01:05 ...)");
    EXPECT_TRUE(progress.Apply(0x8103, 42, 0));
    EXPECT_EQ(progress.Percent(), 42);
    // The picture's repaint and unknown messages change nothing.
    EXPECT_FALSE(progress.Apply(0x000F, 7, 7));
    EXPECT_FALSE(progress.Apply(0x8104, 7, 7));
    EXPECT_EQ(progress.Line(), "Track No. 3 / 12");
    EXPECT_EQ(progress.Percent(), 42);
    EXPECT_FALSE(progress.HasEnded());
}

TEST_F(InspectionProgressTest, EndCodeGivesTheOutcome) {
    const struct {
        std::intptr_t code;
        const char* line;
        bool finished;
    } cases[] = {
        {0, "Checking was finished.", true},
        {1, "This disc is not available.", false},
        {2, "Checking was canceled.", false},
        {7, "Checking was canceled.", false},  // an unknown code is no success
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A new object for each case, so HasEnded() cannot still be true from the case before.
        CInspectionProgress progress;
        EXPECT_TRUE(progress.Apply(0x8100, c.code, 0));
        EXPECT_TRUE(progress.HasEnded());
        EXPECT_EQ(progress.EndCode(), c.code);
        EXPECT_EQ(progress.Line(), c.line);
        EXPECT_EQ(progress.IsFinished(), c.finished);
    }
}

}  // namespace

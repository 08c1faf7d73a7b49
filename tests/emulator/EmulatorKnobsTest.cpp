// SPDX-License-Identifier: GPL-3.0-or-later
// Profile knobs for acceptance cases: the whole sense byte 2, overrides that let their first
// matches through, and instant timing whose ejected tray comes back at once.
#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"
#include "emulator/EmulatedDrive.h"
#include "emulator/EmulatorProfile.h"

namespace {

using namespace emu_test;

class EmulatorKnobsTest : public CDriveFixture {
protected:
    // Starts drive D of a profile text given as the drive object's extra keys.
    void StartFromProfile(const std::string& keys) {
        const emu::S_PROFILE_LOAD loaded = emu::ParseProfile(
            R"({"drives": [{"letter": "D", "disc": {"type": "BD-R"}, )" + keys + "}]}", "p.json",
            "/tmp");
        ASSERT_TRUE(loaded) << loaded.error;
        Start(loaded.profile->drives.at(0));
    }
};

TEST_F(EmulatorKnobsTest, SenseSetsTheWholeByteTwo) {
    StartFromProfile(R"("timing": "instant",
        "overrides": [{"match": "00", "sense": "26/29/00", "times": 1}])");
    const platform::ScsiOutcome outcome = NoData(Drive(), kTestUnitReady);
    EXPECT_EQ(SenseText(outcome), "26/29/00");  // UNIT ATTENTION with the ILI bit
    EXPECT_EQ(outcome.sense[2] & 0x0F, 0x06);
    EXPECT_EQ(outcome.sense[2] & 0xE0, 0x20);
    EXPECT_EQ(SenseText(NoData(Drive(), kTestUnitReady)), "good");
}

TEST_F(EmulatorKnobsTest, SkipLetsTheFirstMatchesThrough) {
    // "The third READ DISC INFORMATION fails", whatever the timing.
    StartFromProfile(R"("timing": "instant", "overrides": [
        {"match": "51", "skip": 2, "sense": "03/11/00", "times": 1},
        {"match": "12", "skip": 1, "bytes": {"8": 65}, "times": 1}])");
    std::vector<std::string> seen;
    seen.reserve(4);
    for (int i = 0; i < 4; ++i) {
        seen.push_back(SenseText(In(Drive(), kDiscInformation, 34).outcome));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"good", "good", "03/11/00", "good"}));
    std::vector<std::uint8_t> vendorFirst;
    for (int i = 0; i < 3; ++i) {
        const S_REPLY reply = In(Drive(), kInquiry, 96);
        ASSERT_TRUE(reply.Good());
        vendorFirst.push_back(reply.data.at(8));
    }
    EXPECT_EQ(vendorFirst, (std::vector<std::uint8_t>{'H', 'A', 'H'}));
}

TEST_F(EmulatorKnobsTest, InstantTrayReturnsAtTheNextCommand) {
    StartFromProfile(R"("timing": {"mode": "instant", "trayReturns": true})");
    ASSERT_TRUE(NoData(Drive(), kEject).IsGood());
    // The disc is back and ready at once: the medium attention, then good.
    EXPECT_EQ(SenseText(NoData(Drive(), kTestUnitReady)), "06/28/00");
    EXPECT_FALSE(Drive().IsTrayOpen());
    EXPECT_EQ(SenseText(NoData(Drive(), kTestUnitReady)), "good");

    // Plain instant timing leaves the tray open.
    StartFromProfile(R"("timing": "instant")");
    ASSERT_TRUE(NoData(Drive(), kEject).IsGood());
    EXPECT_EQ(SenseText(NoData(Drive(), kTestUnitReady)), "02/3A/02");
    EXPECT_TRUE(Drive().IsTrayOpen());
}

TEST(EmulatorKnobsProfile, KnobsAreCheckedWhereTheyDoNotApply) {
    struct S_CASE {
        const char* keys;
        const char* error;
    };
    const S_CASE cases[] = {
        {R"("timing": {"mode": "realistic", "trayReturns": true})",
         "drives[0].timing.trayReturns: only instant timing has this setting"},
        {R"("timing": {"trayReturns": true})",
         "drives[0].timing.trayReturns: only instant timing has this setting"},
        {R"("overrides": [{"match": "51", "skip": -1, "sense": "03/11/00"}])",
         "drives[0].overrides[0].skip: "},
        {R"("overrides": [{"match": "51", "sense": "1FF/11/00"}])",
         "drives[0].overrides[0].sense: must be sense"},
    };
    for (const S_CASE& item : cases) {
        SCOPED_TRACE(item.keys);
        const emu::S_PROFILE_LOAD loaded = emu::ParseProfile(
            std::string(R"({"drives": [{"letter": "D", )") + item.keys + "}]}", "p.json", "/tmp");
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.error.find(item.error), std::string::npos) << loaded.error;
    }
}

}  // namespace

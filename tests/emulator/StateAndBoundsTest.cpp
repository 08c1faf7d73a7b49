// SPDX-License-Identifier: GPL-3.0-or-later
// Where the emulated drives keep their state and what they leave alone there, and the bounds of
// a profile: the state folder from the base directory variables, a symlink in place of the
// saved-settings file, a byte patch at the last offset and a defect of one sector.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "EmulatorTestSupport.h"
#include "emulator/DiscMeasurement.h"
#include "emulator/EmulatedDrive.h"
#include "emulator/EmulatorProfile.h"
#include "emulator/SavedSettingsFile.h"

namespace {

using namespace emu_test;

// Sets or unsets an environment variable for the life of the object.
class CScopedVariable {
public:
    CScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* previous = std::getenv(name)) {
            m_previous = previous;
        }
        Set(value);
    }
    ~CScopedVariable() { Set(m_previous ? m_previous->c_str() : nullptr); }
    CScopedVariable(const CScopedVariable&) = delete;
    CScopedVariable& operator=(const CScopedVariable&) = delete;

private:
    // NOLINTBEGIN(concurrency-mt-unsafe): the test's one thread reads the environment
    void Set(const char* value) {
        if (value != nullptr) {
            ::setenv(m_name.c_str(), value, 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }
    // NOLINTEND(concurrency-mt-unsafe)
    std::string m_name;
    std::optional<std::string> m_previous;
};

// As XDG defines it: a relative or empty XDG_STATE_HOME is ignored
// and ~/.local/state used instead; without an absolute home there is no state folder.
TEST(StateFolderTest, OnlyAbsoluteBaseDirectoriesCount) {
    struct Case {
        const char* state;
        const char* home;
        std::string folder;
    };
    const Case cases[] = {
        {"/var/tmp/state", "/home/ann", "/var/tmp/state/halvern-drive"},
        {"relative/state", "/home/ann", "/home/ann/.local/state/halvern-drive"},
        {"./state", "/home/ann", "/home/ann/.local/state/halvern-drive"},
        {"", "/home/ann", "/home/ann/.local/state/halvern-drive"},
        {nullptr, "/home/ann", "/home/ann/.local/state/halvern-drive"},
        {"relative/state", "relative/home", ""},
        {nullptr, nullptr, ""},
        {"/var/tmp/state", nullptr, "/var/tmp/state/halvern-drive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state ? c.state : "(unset)") + ", " +
                     (c.home ? c.home : "(unset)"));
        const CScopedVariable state("XDG_STATE_HOME", c.state);
        const CScopedVariable home("HOME", c.home);
        EXPECT_EQ(emu::StateFolder(), c.folder);
        EXPECT_EQ(emu::ResolveSavedSettingsPath("state:drive-D.json"),
                  c.folder.empty() ? "" : c.folder + "/drive-D.json");
    }
}

class SavedSettingsLinkTest : public CDriveFixture {
protected:
    emu::S_EMULATED_DRIVE_PROFILE FileProfile(const std::filesystem::path& file) {
        emu::S_EMULATED_DRIVE_PROFILE profile = MakeProfile(emu::ETimingMode::Instant);
        profile.savedSettingsFile = file.string();
        return profile;
    }
    CTempFolder m_folder;
};

// A symlink where the saved settings belong is never followed for a save, nor replaced: the
// save fails and says why, the link and what it points to stay as they were.
TEST_F(SavedSettingsLinkTest, SymlinkAtTheSavedSettingsPathIsLeftAlone) {
    const std::filesystem::path target = m_folder.Path() / "elsewhere.json";
    std::string error;
    ASSERT_TRUE(
        emu::WriteSavedSettings(target.string(), emu::BuiltInProfile().drives[0].settings, error))
        << error;
    const std::string targetText = ReadFile(target);
    const std::filesystem::path missing = m_folder.Path() / "missing.json";
    for (const std::filesystem::path& pointsTo : {target, missing}) {
        SCOPED_TRACE(pointsTo.string());
        const std::filesystem::path link = m_folder.Path() / "drive-D.json";
        std::filesystem::remove(link);
        std::filesystem::create_symlink(pointsTo, link);
        EXPECT_FALSE(emu::SavedSettingsFileProblem(link.string()).empty());

        Start(FileProfile(link));
        SendPage({0x0C, 0, 1, 1});  // LED off, saved
        const std::vector<emu::S_SAVE_FAILURE> failures = Drive().TakeSaveFailures();
        ASSERT_EQ(failures.size(), 1u);
        const std::string& message = failures[0].message;
        EXPECT_NE(message.find(link.string()), std::string::npos) << message;
        EXPECT_NE(message.find("left alone"), std::string::npos) << message;
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), pointsTo);
        EXPECT_EQ(ReadFile(target), targetText);
        EXPECT_FALSE(std::filesystem::exists(missing));
        EXPECT_EQ(Settings()[24], 1);  // the drive keeps the setting for the run

        // A profile naming the link is refused before any drive starts.
        const std::string text =
            R"({"drives": [{"letter": "D", "savedSettingsFile": ")" + link.string() + R"("}]})";
        const emu::S_PROFILE_LOAD loaded = emu::ParseProfile(text, "p.json", m_folder.Path());
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.error.find("p.json: drives[0].savedSettingsFile: "), std::string::npos)
            << loaded.error;
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
}

// A profile's byte patches reach the last offset of their block and no further.
TEST(ProfileBoundsTest, BytePatchesReachTheLastOffsetAndNoFurther) {
    CTempFolder folder;
    auto drive = [](const std::string& body) {
        return R"({"drives": [{"letter": "D", )" + body + "}]}";
    };
    const emu::S_PROFILE_LOAD last = emu::ParseProfile(
        drive(R"("settings": {"bytes": {"255": 7, "0": 9}})"), "p.json", folder.Path());
    ASSERT_TRUE(last) << last.error;
    EXPECT_EQ(last.profile->drives.at(0).settings[255], 7);
    EXPECT_EQ(last.profile->drives.at(0).settings[0], 9);
    const emu::S_PROFILE_LOAD beyond =
        emu::ParseProfile(drive(R"("settings": {"bytes": {"256": 7}})"), "p.json", folder.Path());
    ASSERT_FALSE(beyond);
    EXPECT_NE(beyond.error.find("drives[0].settings.bytes.256: the offset must be a number from 0 "
                                "to 255"),
              std::string::npos)
        << beyond.error;

    const std::string lastReply = std::to_string(emu::kMaxReplyLength - 1);
    const std::string pastReply = std::to_string(emu::kMaxReplyLength);
    const emu::S_PROFILE_LOAD lastOverride = emu::ParseProfile(
        drive(R"("overrides": [{"match": "3C 01 F4", "bytes": {")" + lastReply + R"(": 1}}])"),
        "p.json", folder.Path());
    ASSERT_TRUE(lastOverride) << lastOverride.error;
    ASSERT_EQ(lastOverride.profile->drives.at(0).overrides.size(), 1u);
    ASSERT_EQ(lastOverride.profile->drives.at(0).overrides[0].bytes.size(), 1u);
    EXPECT_EQ(lastOverride.profile->drives.at(0).overrides[0].bytes[0].offset,
              emu::kMaxReplyLength - 1);
    const emu::S_PROFILE_LOAD pastOverride = emu::ParseProfile(
        drive(R"("overrides": [{"match": "3C 01 F4", "bytes": {")" + pastReply + R"(": 1}}])"),
        "p.json", folder.Path());
    ASSERT_FALSE(pastOverride);
    EXPECT_NE(pastOverride.error.find("drives[0].overrides[0].bytes." + pastReply +
                                      ": the offset must be a number from 0 to " + lastReply),
              std::string::npos)
        << pastOverride.error;
}

// A defect of one sector: a range whose two ends are the same is a sector, not an empty range.
TEST(ProfileBoundsTest, DefectOfOneSector) {
    CTempFolder folder;
    const std::string cd = R"({"drives": [{"letter": "D", "disc": {"type": "CD-ROM",
        "tracks": [{"length": 3000}], "measurement": )";
    const emu::S_PROFILE_LOAD one =
        emu::ParseProfile(cd + R"({"defects": [{"lba": [1000, 1000], "level": "D"},
                             {"radius": [30, 30], "level": "C"}]}}}]})",
                          "p.json", folder.Path());
    ASSERT_TRUE(one) << one.error;
    const auto& defects = one.profile->drives.at(0).disc->measurement.defects;
    ASSERT_EQ(defects.size(), 2u);
    EXPECT_EQ(defects[0].firstLba, 1000u);
    EXPECT_EQ(defects[0].lastLba, 1000u);
    EXPECT_DOUBLE_EQ(defects[1].fromRadius, 30.0);
    EXPECT_DOUBLE_EQ(defects[1].toRadius, 30.0);
    for (const char* reversed : {R"({"defects": [{"lba": [1001, 1000]}]}}}]})",
                                 R"({"defects": [{"radius": [30.5, 30]}]}}}]})"}) {
        const emu::S_PROFILE_LOAD refused =
            emu::ParseProfile(cd + reversed, "p.json", folder.Path());
        EXPECT_FALSE(refused) << reversed;
        EXPECT_NE(refused.error.find("is above the second"), std::string::npos) << refused.error;
    }

    // The sector's values reach every reply that covers it, also at either end of a reply.
    emu::S_DISC_MEASUREMENT measurement;
    measurement.defects.push_back(emu::DefectAtLba(1000, 1000, 3));
    const emu::CMeasurementMap map(measurement);
    const std::uint32_t sector = 1000 + 150;  // absolute
    const std::uint16_t heavy = emu::DefectAtLba(0, 0, 3).secondaryCount;
    ASSERT_GT(heavy, 0);
    EXPECT_EQ(map.ValuesFor(sector, sector + 99).secondaryCount, heavy);
    EXPECT_EQ(map.ValuesFor(sector - 99, sector).secondaryCount, heavy);
    EXPECT_EQ(map.ValuesFor(sector, sector).secondaryCount, heavy);
    EXPECT_EQ(map.ValuesFor(sector + 1, sector + 100).secondaryCount, 0);
    EXPECT_EQ(map.ValuesFor(sector - 100, sector - 1).secondaryCount, 0);
}

}  // namespace

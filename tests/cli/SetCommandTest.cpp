// SPDX-License-Identifier: GPL-3.0-or-later
// halvern-drive set: one setting through its page's logic, on the built-in emulated drives.
#include "tests/cli/CliTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/clock/Clock.h"
#include "tests/support/ScriptedBackend.h"

namespace {

using cli_testing::S_RUN;

// Saved settings carry over from one run to the next within a test.
class SetCommandTest : public cli_testing::CCliFixture {
protected:
    // set on the emulated drives with the command trace.
    S_RUN Set(std::vector<std::string> words, const std::string& input = "") {
        std::vector<std::string> args = {"--emulate", "--trace", "set"};
        args.insert(args.end(), words.begin(), words.end());
        return Run(args, input);
    }
    nlohmann::json SavedSettings(const std::string& drive = "D") {
        const S_RUN run = Run({"--emulate", "--drive", drive, "--json", "settings"});
        EXPECT_EQ(run.status, 0) << run.err;
        return nlohmann::json::parse(run.out)["settings"];
    }

    // The feature-page and speed-mode commands of a trace ("3B 01 FA" data and "BB" lines).
    static std::vector<std::string> Writes(const std::string& trace) {
        std::vector<std::string> writes;
        std::istringstream stream(trace);
        for (std::string line; std::getline(stream, line);) {
            if (line.find(": 3B 01 FA") != std::string::npos) {
                const auto data = line.find("data=");
                writes.push_back(line.substr(data + 5, line.find(" ->") - data - 5));
            } else if (line.find(": BB ") != std::string::npos) {
                writes.push_back("speed " + line.substr(line.find(": BB ") + 2 + 30, 2));
            }
        }
        return writes;
    }
};

// Every setting, saved, in an order in which each change is allowed; the next run's settings
// show it.
TEST_F(SetCommandTest, EverySettingReachesTheDrive) {
    struct S_CASE {
        std::vector<std::string> words;
        const char* key;
        nlohmann::json value;
    };
    const std::vector<S_CASE> cases = {
        {{"reading-mode", "performance"}, "readingMode", "performance"},
        {{"reading-mode", "persistent-quiet"}, "readingMode", "persistent-quiet"},
        {{"reading-mode", "quiet"}, "readingMode", "quiet"},
        {{"reading-mode", "high-speed"}, "readingModeSelection", "high-speed"},
        {{"reading-mode", "off"}, "readingModeSelection", "off"},
        {{"ambrisa", "perfect"}, "ambrisa", "perfect"},
        {{"ambrisa", "master"}, "ambrisa", "master"},
        // With the list on "OFF" the page asks to enable the Advanced Quiet Drive Feature.
        {{"real-time-ambrisa", "on", "--yes"}, "realTimeAmbrisa", true},
        {{"real-time-ambrisa", "off"}, "realTimeAmbrisa", false},
        {{"ambrisa", "off"}, "ambrisa", "off"},
        {{"led-off", "on"}, "ledOff", true},
        {{"smooth-tray", "off"}, "smoothTrayLoading", false},
        {{"bdr-high-speed", "on"}, "bdrHighSpeedRecording", true},
        {{"bd-write-mode", "3"}, "bdWriteMode", 3},
        {{"dvd-write-mode", "4"}, "dvdWriteMode", 4},
        {{"bd-write-mode", "1"}, "bdWriteMode", 1},
        {{"bd-write-mode", "0"}, "bdWriteMode", 0},
        {{"dvd-write-mode", "1"}, "dvdWriteMode", 1},
        {{"bd-write-mode", "2"}, "bdWriteMode", 2},
        {{"peak-power-reducer", "on"}, "peakPowerReducer", true},
        {{"peak-power-reducer", "off"}, "peakPowerReducer", false},
        {{"video-audio", "on"}, "videoAudioMode", true},
        {{"video-audio", "off"}, "videoAudioMode", false},
    };
    for (const S_CASE& test : cases) {
        std::vector<std::string> words = test.words;
        words.push_back("--save");
        const S_RUN run = Set(words);
        const std::string label = test.words[0] + " " + test.words[1];
        ASSERT_EQ(run.status, 0) << label << "\n" << run.err;
        EXPECT_EQ(run.out, test.words[0] + ": " + test.words[1] + "\n") << label;
        EXPECT_FALSE(Writes(run.err).empty()) << label;
        EXPECT_EQ(SavedSettings()[test.key], test.value) << label;
    }
    // The question was answered by --yes and went to the reading mode: Quiet Mode.
    EXPECT_EQ(SavedSettings()["readingMode"], "quiet");
}

TEST_F(SetCommandTest, WritesWhatThePageWritesAndSavesOnlyWithSave) {
    S_RUN run = Set({"led-off", "on"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Writes(run.err),
              (std::vector<std::string>{"-", "0A", "-", "0C 00 01", "-", "0B 00 01"}));
    EXPECT_EQ(SavedSettings()["ledOff"], false);

    // --save ticks "Save setting to the drive" first, so the click writes with the save flag.
    run = Set({"led-off", "on", "--save"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Writes(run.err), (std::vector<std::string>{"-", "0A 00 00 01", "-", "0C 00 01 01",
                                                         "-", "0B 00 01 01"}));
    EXPECT_EQ(SavedSettings()["ledOff"], true);

    // Already so: nothing to write, unless saving is asked for, which writes the whole page.
    run = Set({"led-off", "on"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "led-off: on\n");
    EXPECT_TRUE(Writes(run.err).empty());
    run = Set({"led-off", "on", "--save"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Writes(run.err),
              (std::vector<std::string>{"-", "0A 00 00 01", "-", "0C 00 01 01", "-", "0B 00 01 01",
                                        "-", "0D 00 00 01", "-", "09 00 00 00 01"}));

    // A reading mode of the Advanced Quiet Drive Feature: one write of the page, preselected
    // when saved.
    run = Set({"reading-mode", "performance", "--save"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Writes(run.err), (std::vector<std::string>{"-", "08 00 00 01", "speed 80", "speed C1",
                                                         "01 80 01 08 40 01"}));
}

TEST_F(SetCommandTest, ChangesThePageDoesNotAllowAreRefused) {
    struct S_CASE {
        std::vector<std::string> setup;  // saved before the refused run
        std::vector<std::string> words;
        std::string drive;
        const char* message;
    };
    const std::vector<S_CASE> cases = {
        {{"peak-power-reducer", "on"},
         {"reading-mode", "performance"},
         "D",
         "\"Performance Mode\" is disabled while Peak Power Reducer is on"},
        {{"peak-power-reducer", "on"},
         {"reading-mode", "off"},
         "D",
         "the reading mode list is disabled while Peak Power Reducer is on"},
        {{"peak-power-reducer", "on"},
         {"bd-write-mode", "1"},
         "D",
         "\"Optimum Writing Speed Feature Setting On\" is disabled"},
        {{"peak-power-reducer", "on"}, {"bdr-high-speed", "on"}, "D", "is disabled"},
        {{}, {"dvd-write-mode", "2"}, "D", "not offered for DVD"},
        {{}, {"real-time-ambrisa", "on"}, "E", "does not support Real Time Ambrisa"},
        {{"ambrisa", "off"}, {"real-time-ambrisa", "on"}, "D", "while Ambrisa is off"},
        {{"video-audio", "on"}, {"led-off", "off"}, "D", "while Video and Audio Mode is on"},
        {{"video-audio", "on"}, {"peak-power-reducer", "off"}, "D", "Video and Audio Mode"},
        // Saving needs a usable control even when the value is already so.
        {{"peak-power-reducer", "on"}, {"bd-write-mode", "0", "--save"}, "D", "is disabled"},
    };
    for (const S_CASE& test : cases) {
        std::filesystem::remove_all(m_stateDir / "halvern-drive");
        if (!test.setup.empty()) {
            std::vector<std::string> setup = test.setup;
            setup.push_back("--save");
            ASSERT_EQ(Set(setup).status, 0);
        }
        std::vector<std::string> args = {"--emulate", "--trace", "--drive", test.drive, "set"};
        args.insert(args.end(), test.words.begin(), test.words.end());
        const S_RUN run = Run(args);
        const std::string label = test.words[0] + " " + test.words[1];
        EXPECT_EQ(run.status, 5) << label;
        EXPECT_NE(run.err.find(test.message), std::string::npos) << label << "\n" << run.err;
        EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << label;
        EXPECT_TRUE(Writes(run.err).empty()) << label;
        EXPECT_TRUE(run.out.empty()) << label;
    }
}

TEST_F(SetCommandTest, UnknownSettingsAndValuesSendNothing) {
    ExpectUsageErrorsSendNothing({
        {"set"},
        {"set", "led-off"},
        {"set", "colour", "on"},
        {"set", "led-off", "yes"},
        {"set", "reading-mode", "fast"},
        {"set", "bd-write-mode", "5"},
        {"set", "dvd-write-mode", "-1"},
        {"set", "led-off", "on", "off"},
        {"set", "led-off", "on", "--watch"},
        {"--json", "set", "led-off", "yes"},
    });
    testing_support::CScopedScriptedBackend backend;
    EXPECT_NE(Run({"set", "bd-write-mode", "7"}).err.find("0, 1, 2, 3, 4"), std::string::npos);
}

// The page's questions are asked on the terminal; Cancel leaves the drive alone.
TEST_F(SetCommandTest, ConfirmationsAreAnsweredFromTheInput) {
    ASSERT_EQ(Set({"real-time-ambrisa", "on", "--save"}).status, 0);
    ASSERT_EQ(SavedSettings()["realTimeAmbrisa"], true);

    S_RUN run = Set({"reading-mode", "off"}, "n\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("Disable the Real Time Ambrisa. OK? [y/N] "), std::string::npos);
    EXPECT_NE(run.err.find("Nothing was changed."), std::string::npos);
    EXPECT_TRUE(run.out.empty());
    EXPECT_TRUE(Writes(run.err).empty());

    run = Set({"reading-mode", "off", "--save"}, "y\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("reading-mode: off\n"), std::string::npos);
    EXPECT_EQ(Writes(run.err), (std::vector<std::string>{"-", "08 00 00 01", "speed 83", "speed C0",
                                                         "01 80 01 08 40 01"}));
    EXPECT_EQ(SavedSettings()["realTimeAmbrisa"], false);

    // Switching it on with the list on "OFF" asks 213; end of input counts as Cancel.
    run = Set({"real-time-ambrisa", "on"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("Enable the Advanced Quiet Drive Feature. OK?"), std::string::npos);
    EXPECT_TRUE(Writes(run.err).empty());
    run = Set({"real-time-ambrisa", "on"}, "yes\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("real-time-ambrisa: on\n"), std::string::npos);
}

TEST_F(SetCommandTest, ADriveThatKeepsItsOldValueIsAFailure) {
    // A supported drive whose settings block never changes (all zero).
    testing_support::CScopedScriptedBackend backend;
    std::vector<std::uint8_t> identity(48, 0);
    const std::string text = "KPW 3100HX15";
    std::copy(text.begin(), text.end(), identity.begin() + 16);
    backend->Reply({0x3C, 0x02, 0xF1}, identity);
    const S_RUN run = Run({"set", "led-off", "on"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "led-off: off\n");
    EXPECT_NE(run.err.find("the drive reports led-off off, not on"), std::string::npos);
}

}  // namespace

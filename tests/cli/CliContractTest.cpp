// SPDX-License-Identifier: GPL-3.0-or-later
// What halvern-drive promises beyond a single happy run: a refusal among many commands still
// fails the command, null (never "") where there is no value, every track of a CD check in
// its JSON, and the disc's sessions and tracks each from their own bytes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "cdcheck/model/CdCheckResult.h"
#include "cli/CliMain.h"
#include "cli/DiagnoseCommand.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/CheckDeadline.h"

namespace {

using cli_testing::S_RUN;
using nlohmann::json;

class CliContractTest : public cli_testing::CCliFixture {
protected:
    // A drive D that identifies as a supported drive and answers every other command well.
    static void IdentifyAsSupported(testing_support::CScriptedBackend& backend) {
        std::vector<std::uint8_t> identity(48, 0);
        const std::string text = "KPW 3100HX15";
        std::copy(text.begin(), text.end(), identity.begin() + 16);
        backend.Reply({0x3C, 0x02, 0xF1}, identity);
    }

    // A run of cdcheck with a deadline: past the real-time limit it is interrupted as Ctrl-C
    // would interrupt it, and the test fails.
    S_RUN RunCdCheck(const std::vector<std::string>& args) {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool interrupted = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!ended.wait_for(lock, testing_support::kCheckRealTimeLimit, [&] { return done; })) {
                interrupted = true;
                cli::g_bCliInterrupted.store(true);
            }
        });
        S_RUN run = Run(args);
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_all();
        watchdog.join();
        cli::g_bCliInterrupted.store(false);
        EXPECT_FALSE(interrupted) << "the check did not end within "
                                  << testing_support::kCheckRealTimeLimit.count() << " ms";
        return run;
    }
};

// One command the system refuses, among the many a command sends, fails the whole command.
TEST_F(CliContractTest, OneRefusedCommandAmongManyFailsTheCommand) {
    for (const bool asJson : {false, true}) {
        SCOPED_TRACE(asJson ? "json" : "text");
        testing_support::CScopedScriptedBackend backend;
        IdentifyAsSupported(*backend);
        backend->Refuse({0x3C, 0x01, 0xF4}, 1);  // the first settings-block read only
        std::vector<std::string> args = {"settings"};
        if (asJson) {
            args.insert(args.begin(), "--json");
        }
        const S_RUN run = Run(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("halvern-drive: the system refused 1 drive command(s)"),
                  std::string::npos)
            << run.err;
        std::size_t settingsReads = 0;
        for (const auto& sent : backend->sent) {
            settingsReads += sent.cdb[0] == 0x3C && sent.cdb[2] == 0xF4 ? 1 : 0;
        }
        EXPECT_GT(settingsReads, 1u);  // the others went through
        if (asJson) {
            const json failure = json::parse(run.out);
            EXPECT_EQ(failure["error"]["code"], "command-refused");
            EXPECT_EQ(failure["error"]["exitStatus"], 1);
            ASSERT_TRUE(failure["error"]["advice"].is_string());
            EXPECT_NE(failure["error"]["advice"].get<std::string>().find(
                          "the system refused a command on scripted:D"),
                      std::string::npos);
            EXPECT_FALSE(failure.contains("settings"));
        }
    }
}

// Where there is nothing to say, the JSON says null, not an empty string.
TEST_F(CliContractTest, MissingValuesAreNullNotEmpty) {
    struct Case {
        std::vector<std::string> args;
        int status;
        bool commandNull;
    };
    const Case cases[] = {
        {{"--json"}, 2, true},
        {{"--json", "--bogus"}, 2, true},
        {{"--json", "--emulate", "--drive", "F", "status"}, 1, false},
        {{"--json", "--emulate", "--drive", "E", "cdcheck"}, 5, false},
        {{"--json", "--emulate", "set", "led-off", "maybe"}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const S_RUN run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        const json failure = json::parse(run.out);
        ASSERT_TRUE(failure.contains("error"));
        EXPECT_TRUE(failure["error"]["advice"].is_null()) << failure.dump();
        EXPECT_EQ(failure["command"].is_null(), c.commandNull) << failure.dump();
        if (!c.commandNull) {
            EXPECT_FALSE(failure["command"].get<std::string>().empty());
        }
    }
}

// The JSON of a CD check has one entry for every track of the disc, in order, with the level
// the result gives that track.
TEST_F(CliContractTest, CdCheckJsonListsEveryTrack) {
    const S_RUN run = RunCdCheck({"--emulate", "--json", "cdcheck", "--quick"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json result = json::parse(run.out);
    ASSERT_TRUE(result["tracks"].is_array());
    ASSERT_EQ(result["tracks"].size(), 12u);  // the built-in audio CD
    const CInspectionResult& inspection = GetInspectionResult();
    EXPECT_EQ(inspection.maxTrack, 12);
    const std::string letters[] = {"", "A", "B", "C", "D"};
    for (int track = 1; track <= 12; ++track) {
        SCOPED_TRACE(track);
        const json& entry = result["tracks"][static_cast<std::size_t>(track - 1)];
        EXPECT_EQ(entry["track"], track);
        const int level = inspection.TrackWorstLevel(track);
        EXPECT_EQ(entry["level"], letters[level < 0 ? 1 : level + 1]);
    }
    EXPECT_EQ(result["samples"]["levelD"], inspection.levelD.size());
    EXPECT_TRUE(result["image"].is_null());
}

// Sessions and tracks of the disc: two numbers, each from its own bytes of the drive's answer.
TEST_F(CliContractTest, StatusGivesSessionsAndTracksApart) {
    const auto profile = m_stateDir / "two-sessions.json";
    std::ofstream(profile) << R"({"timing": "instant", "drives": [{"letter": "D",
        "family": "VKD-M07", "identity": "KPW 3300HX64", "disc": {"type": "BD-R"},
        "overrides": [{"match": "51", "bytes": {"3": 1, "4": 2, "9": 0, "6": 7, "11": 0}}]}]})";
    const S_RUN run = Run({"--emulate=" + profile.string(), "--json", "status"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json status = json::parse(run.out);
    ASSERT_TRUE(status["disc"].is_object()) << run.out;
    EXPECT_EQ(status["disc"]["sessions"], 2);
    EXPECT_EQ(status["disc"]["tracks"], 7);

    const S_RUN text = Run({"--emulate=" + profile.string(), "status"});
    EXPECT_NE(text.out.find("Number of session/border: 2\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Number of track: 7\n"), std::string::npos) << text.out;
}

// The JSON's words for the disc's status and the check's condition: one for each, the same in
// every language, beside the display text they stand for.
TEST_F(CliContractTest, StatusAndConditionWordsOfEachCase) {
    struct Disc {
        const char* disc;
        const char* type;
        const char* status;
        const char* statusText;
    };
    const Disc discs[] = {
        {R"({"type": "BD-ROM", "layers": 2})", "bd-rom-dual", "read-only", "Read Only"},
        {R"({"type": "DVD-R", "status": "blank"})", "dvd-r-single", "blank", "Blank Disc"},
        {R"({"type": "BD-R"})", "bd-r-single", "finalized", "Finalized Disc"},
        {R"({"type": "DVD+R", "layers": 2, "status": "incomplete"})", "dvd+r-dual", "writable",
         "Writable Media"},
        {R"({"type": "BD-RE", "layers": 3, "writeProtected": true})", "bd-re-triple",
         "cannot-write", "Cannot Write"},
    };
    const auto profile = m_stateDir / "disc.json";
    for (const Disc& d : discs) {
        SCOPED_TRACE(d.disc);
        std::ofstream(profile) << R"({"timing": "instant", "drives": [{"letter": "D",
            "family": "VKD-M09", "disc": )"
                               << d.disc << "}]}";
        const S_RUN run = Run({"--emulate=" + profile.string(), "--json", "status"});
        ASSERT_EQ(run.status, 0) << run.err;
        const json status = json::parse(run.out);
        ASSERT_TRUE(status["disc"].is_object()) << run.out;
        EXPECT_EQ(status["disc"]["type"], d.type);
        EXPECT_EQ(status["disc"]["discStatus"], d.status);
        EXPECT_EQ(status["disc"]["discStatusText"], d.statusText);
    }

    struct Check {
        const char* level;
        const char* condition;
        const char* levelText;
    };
    const Check checks[] = {
        {"A", "good", "Level A"},
        {"B", "normal", "Level B"},
        {"C", "low", "Level C"},
        {"D", "bad", "Level D"},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.level);
        const std::string defects =
            std::string(c.level) == "A"
                ? ""
                : std::string(R"(, "measurement": {"defects": [{"lba": [0, 5999], "level": ")") +
                      c.level + R"("}]})";
        std::ofstream(profile)
            << R"({"timing": {"mode": "instant", "trayReturns": true}, "drives": [{"letter": "D",
            "family": "VKD-M07", "identity": "KPW 3300HX64", "disc": {"type": "CD-ROM",
            "tracks": [{"length": 6000}])"
            << defects << "}}]}";
        const S_RUN run = RunCdCheck({"--emulate=" + profile.string(), "--json", "cdcheck"});
        ASSERT_EQ(run.status, 0) << run.err;
        const json result = json::parse(run.out);
        EXPECT_EQ(result["level"], c.level);
        EXPECT_EQ(result["condition"], c.condition);
        EXPECT_EQ(result["levelText"], c.levelText);
        ASSERT_EQ(result["tracks"].size(), 1u);
        EXPECT_EQ(result["tracks"][0]["level"], c.level);
    }
}

// A capture written in another format version is refused, not replayed as if it were ours.
TEST_F(CliContractTest, CaptureOfAnotherFormatIsRefused) {
    const char* source = std::getenv("HALVERN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream original(std::string(source) + "/tests/captures/m07-settings.jsonl");
    std::string capture((std::istreambuf_iterator<char>(original)), {});
    const std::size_t format = capture.find("\"format\":1,");
    ASSERT_NE(format, std::string::npos);
    for (const char* version : {"1", "2", "0"}) {
        SCOPED_TRACE(version);
        capture.replace(format, 11, std::string("\"format\":") + version + ",");
        const auto file = m_stateDir / "capture.jsonl";
        std::ofstream(file) << capture;
        const S_RUN run = Run({"--emulate=replay:" + file.string(), "--strict", "settings"});
        if (std::string(version) == "1") {
            EXPECT_EQ(run.status, 0) << run.err;
        } else {
            EXPECT_EQ(run.status, 2) << run.err;
            EXPECT_NE(run.err.find("format: not 1"), std::string::npos) << run.err;
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
    }
}

// Text for the terminal: the line and paragraph separators and every look-alike of UTF-8
// that is not UTF-8 are shown as their bytes; the nearest real characters pass.
TEST(EscapeForTerminalTest, SeparatorsAndOverlongFormsShowAsBytes) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"\xe2\x80\xa8", "\\xE2\\x80\\xA8"},
        {"\xe2\x80\xa9", "\\xE2\\x80\\xA9"},
        {"\xe2\x80\xa7", "\xe2\x80\xa7"},
        {"\xe2\x80\xaa", "\\xE2\\x80\\xAA"},
        {"\xe2\x80\xae", "\\xE2\\x80\\xAE"},
        {"\xe2\x80\xaf", "\xe2\x80\xaf"},
        {"\xc2\x9f", "\\xC2\\x9F"},
        {"\xc2\xa0", "\xc2\xa0"},
        {"\xc1\xbf", "\\xC1\\xBF"},
        {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
        {"\xe0\x9f\xbf", "\\xE0\\x9F\\xBF"},
        {"\xe0\xa0\x80", "\xe0\xa0\x80"},
        {"\xf0\x80\x80\xaf", "\\xF0\\x80\\x80\\xAF"},
        {"\xf0\x8f\xbf\xbf", "\\xF0\\x8F\\xBF\\xBF"},
        {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
        {"\xed\x9f\xbf", "\xed\x9f\xbf"},
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"\xf5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(cli::EscapeForTerminal(c.text), c.shown);
        EXPECT_EQ(cli::EscapeForTerminal("a" + c.text + "z"), "a" + c.shown + "z");
    }
}

}  // namespace

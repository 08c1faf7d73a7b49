// SPDX-License-Identifier: GPL-3.0-or-later
// Every command of the command line recorded on the emulated pair and replayed from the
// capture prints the same and sends the same; cut-off captures and strict replays.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "emulator/ReplayBackend.h"
#include "platform/scsi/ScsiCapture.h"
#include "tests/cli/CliTestSupport.h"

namespace {

using cli_testing::S_RUN;

class CaptureRoundTripTest : public cli_testing::CCliFixture {
protected:
    std::string CapturePath(const std::string& name) const {
        return (m_stateDir / (name + ".jsonl")).string();
    }

    static std::vector<std::string> ReadLines(const std::string& path) {
        std::ifstream file(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // err without the replay's summary line (its last line).
    static std::string WithoutSummary(const std::string& err, const std::string& summary) {
        const auto at = err.rfind("halvern-drive: replay: ");
        if (at == std::string::npos) {
            ADD_FAILURE() << "no replay summary in:\n" << err;
            return err;
        }
        EXPECT_EQ(err.substr(at), "halvern-drive: " + summary + "\n");
        return err.substr(0, at);
    }

    static std::string Summary(std::size_t answered, std::size_t missed = 0,
                               std::size_t distinct = 0, std::size_t unused = 0) {
        return "replay: " + std::to_string(answered) + " command(s) answered from the capture, " +
               std::to_string(missed) + " not in it (" + std::to_string(distinct) + " distinct), " +
               std::to_string(unused) + " exchange(s) left unused";
    }
};

TEST_F(CaptureRoundTripTest, EveryCommandReplaysWithTheSameOutputAndTrace) {
    struct S_CASE {
        std::vector<std::string> args;
        std::string input;
    };
    const std::vector<S_CASE> cases = {
        {{"list"}, ""},
        {{"--json", "list"}, ""},
        {{"list", "--all"}, ""},
        {{"--json", "list", "--all"}, ""},
        {{"settings"}, ""},
        {{"--drive", "E", "--json", "settings"}, ""},
        {{"status"}, ""},
        {{"--drive", "E", "--json", "status"}, ""},
        {{"clear-counters"}, ""},
        {{"reset"}, "n\n"},
        {{"reset", "--yes"}, ""},
        {{"set", "led-off", "on", "--save"}, ""},
        {{"set", "reading-mode", "performance"}, ""},
        {{"set", "real-time-ambrisa", "off"}, "y\n"},
        {{"--drive", "E", "set", "bd-write-mode", "3"}, ""},
        {{"--drive", "E", "cdcheck"}, ""},
        {{"--drive", "F", "settings"}, ""},
        {{"cdcheck", "--quick"}, ""},
        {{"diagnose"}, ""},
        {{"--json", "diagnose"}, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const S_CASE& c = cases[i];
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const std::string path = CapturePath("case" + std::to_string(i));
        std::vector<std::string> record = {"--emulate", "--trace", "--record", path};
        record.insert(record.end(), c.args.begin(), c.args.end());
        const S_RUN recorded = Run(record, c.input);
        const std::size_t exchanges = ReadLines(path).size() - 1;
        // A command sends only to the drive it names: to none when there is none.
        EXPECT_EQ(exchanges > 0U, c.args.size() < 2 || c.args[1] != "F");

        std::vector<std::string> replay = {"--emulate=replay:" + path, "--trace", "--strict"};
        replay.insert(replay.end(), c.args.begin(), c.args.end());
        const S_RUN replayed = Run(replay, c.input);
        EXPECT_EQ(replayed.status, recorded.status);
        EXPECT_EQ(replayed.out, recorded.out);
        EXPECT_EQ(WithoutSummary(replayed.err, Summary(exchanges)), recorded.err);
    }
}

TEST_F(CaptureRoundTripTest, ACaptureCutOffMidLineReplaysUpToItsLastWholeExchange) {
    const std::string path = CapturePath("cut");
    const S_RUN recorded = Run({"--emulate", "--trace", "--record", path, "settings"});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const std::vector<std::string> lines = ReadLines(path);
    ASSERT_GT(lines.size(), 6U);
    // As after a kill: five whole exchanges and half of the sixth, no line end.
    {
        std::ofstream cut(path, std::ios::trunc);
        for (std::size_t i = 0; i < 6; ++i) {
            cut << lines[i] << "\n";
        }
        cut << lines[6].substr(0, lines[6].size() / 2);
    }
    const S_RUN replayed = Run({"--emulate=replay:" + path, "--trace", "settings"});
    const std::vector<std::string> recordedTrace = LinesStartingWith(recorded.err, "scsi ");
    const std::vector<std::string> replayedTrace = LinesStartingWith(replayed.err, "scsi ");
    ASSERT_EQ(replayedTrace.size(), recordedTrace.size());
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(replayedTrace[i], recordedTrace[i]);
    }
    EXPECT_NE(replayed.err.find("halvern-drive: not in the capture: D: "), std::string::npos)
        << replayed.err;
    const std::size_t missed = recordedTrace.size() - 5;
    EXPECT_NE(replayed.err.find("replay: 5 command(s) answered from the capture, " +
                                std::to_string(missed) + " not in it"),
              std::string::npos)
        << replayed.err;
}

TEST_F(CaptureRoundTripTest, ReplayAndRecordOptionsAreCheckedBeforeAnythingIsSent) {
    const std::string path = CapturePath("bad");
    std::ofstream(path) << "{\"capture\":\"something else\"}\n";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--strict", "--emulate", "list"}, "--strict goes with --emulate=replay:FILE"},
        {{"--record"}, "--record needs a file name"},
        {{"--record=", "list"}, "--record needs a file name"},
        {{"--emulate=replay:", "list"}, "--emulate=replay: needs a capture file"},
        {{"--emulate=replay:" + path, "list"}, path + ":1: the first line is no capture header"},
        {{"--emulate", "--record", m_stateDir.string() + "/no/such/dir", "list"},
         "--record: " + m_stateDir.string() + "/no/such/dir: No such file or directory"},
    };
    for (const auto& c : cases) {
        const S_RUN run = Run(c.args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(c.args);
        EXPECT_NE(run.err.find("halvern-drive: " + c.error + "\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// --record never replaces what the run reads (the profile in use, the capture being replayed)
// nor a file that is not a capture; it says so when it replaces an earlier capture or follows
// a link. Refusals are usage errors that send nothing.
TEST_F(CaptureRoundTripTest, RecordingReplacesOnlyEarlierCapturesAndNeverWhatTheRunReads) {
    const std::string profile = (m_stateDir / "profile.json").string();
    std::ofstream(profile) << R"({"timing": "instant", "drives": [{"letter": "D"}]})";
    const std::string capture = CapturePath("earlier");
    ASSERT_EQ(Run({"--emulate", "--record", capture, "list"}).status, 0);
    const std::string link = (m_stateDir / "link.jsonl").string();
    std::filesystem::create_symlink(capture, link);
    const std::string notes = (m_stateDir / "notes.txt").string();
    std::ofstream(notes) << "my notes\n";
    const auto content = [](const std::string& path) {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string profileText = content(profile);
    const std::string captureText = content(capture);

    const struct {
        std::vector<std::string> args;
        std::string error;
    } refused[] = {
        {{"--emulate=" + profile, "--record", profile, "list"},
         profile + ": is the profile in use; a capture never replaces it"},
        {{"--emulate=replay:" + capture, "--record", capture, "list"},
         capture + ": is the capture being replayed; a capture never replaces it"},
        {{"--emulate=replay:" + capture, "--record", link, "list"},
         link + ": is the capture being replayed; a capture never replaces it"},
        {{"--emulate", "--record", notes, "list"},
         notes + ": is not a capture file, so it is left alone (a capture replaces only an "
                 "earlier capture or an empty file)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const S_RUN run = Run(c.args);
        EXPECT_EQ(run.status, 2);
        // The message says that it is about the capture file.
        EXPECT_EQ(run.err, "halvern-drive: --record: " + c.error + "\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(content(profile), profileText);
    EXPECT_EQ(content(capture), captureText);
    EXPECT_EQ(content(notes), "my notes\n");

    const S_RUN again = Run({"--emulate", "--record", link, "list"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(LinesStartingWith(again.err, "halvern-drive: --record: "),
              (std::vector<std::string>{
                  "halvern-drive: --record: " + link + ": replacing the earlier capture in it",
                  "halvern-drive: --record: " + link + ": a symbolic link; the capture goes to " +
                      std::filesystem::canonical(capture).string()}));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(emu::LoadCapture(capture)) << emu::LoadCapture(capture).error;
}

// A capture that fills up mid-run (here a file size limit, which the kernel enforces with
// EFBIG once SIGXFSZ is ignored): the command still runs to its end, one message says that the
// recording stopped, and the run ends with status 2. As its own process, for its limit.
TEST_F(CaptureRoundTripTest, ACaptureThatCannotBeWrittenToTheEndFailsTheRunOnce) {
    const std::string path = CapturePath("limited");
    const std::string out = (m_stateDir / "limited.out").string();
    const std::string err = (m_stateDir / "limited.err").string();
    // 2 blocks of 512 bytes: the header and a few exchanges of the list fit, the rest not.
    const std::string command = "trap '' XFSZ; ulimit -f 2 && exec '" +
                                std::string(HALVERN_DRIVE_PROGRAM) + "' --emulate --record '" +
                                path + "' list >'" + out + "' 2>'" + err + "' </dev/null";
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the test runs no other thread meanwhile
    const int status = std::system(("sh -c \"" + command + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream errFile(err);
    const std::string errText((std::istreambuf_iterator<char>(errFile)), {});
    const std::vector<std::string> messages = LinesStartingWith(errText, "halvern-drive: ");
    ASSERT_EQ(messages.size(), 1U) << errText;
    EXPECT_EQ(messages[0].find("halvern-drive: cannot write the capture to " + path +
                               " (File too large); recording stopped after "),
              0U)
        << messages[0];
    std::ifstream outFile(out);
    const std::string outText((std::istreambuf_iterator<char>(outFile)), {});
    EXPECT_NE(outText.find("family: VKD-M07"), std::string::npos) << outText;  // it ran on
    EXPECT_LE(std::filesystem::file_size(path), 1024U);
    EXPECT_TRUE(emu::LoadCapture(path)) << emu::LoadCapture(path).error;  // whole lines so far
}

// The loader's bounds leave room for real bug reports: a capture of a Full check of an
// 80-minute disc (twenty tracks of four minutes) is under a tenth of each, and loads.
TEST_F(CaptureRoundTripTest, AFullCheckOfAnEightyMinuteDiscIsFarWithinTheLoadersBounds) {
    const std::filesystem::path profile = m_stateDir / "cd80.json";
    {
        std::ofstream file(profile);
        file << R"({"timing": {"mode": "instant", "trayReturns": true}, "drives": [{"letter":
            "D", "family": "VKD-M07", "disc": {"type": "CD-ROM", "tracks": [)";
        for (int track = 0; track < 20; ++track) {
            file << (track > 0 ? ", " : "") << R"({"length": 18000})";  // 4 minutes
        }
        file << "]}}]}";
    }
    const std::string path = CapturePath("full80");
    const S_RUN run = Run({"--emulate=" + profile.string(), "--record", path, "cdcheck"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::size_t longest = 0;
    for (const std::string& line : ReadLines(path)) {
        longest = std::max(longest, line.size());
    }
    const std::uintmax_t size = std::filesystem::file_size(path);
    EXPECT_GT(size, 500'000U);  // about 0.7 MB
    EXPECT_LE(size * 10, emu::kMaxCaptureSize) << size;
    EXPECT_LE(longest * 10, emu::kMaxCaptureLine) << longest;
    const emu::S_CAPTURE_LOAD load = emu::LoadCapture(path);
    EXPECT_TRUE(load) << load.error;
}

// The strict replay ends the program, so it runs as its own process.
TEST_F(CaptureRoundTripTest, StrictReplayStopsAtTheFirstMissNamingIt) {
    const std::string path = CapturePath("strict");
    const S_RUN recorded = Run({"--emulate", "--record", path, "settings"});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    std::vector<std::string> lines = ReadLines(path);
    ASSERT_GT(lines.size(), 4U);
    const std::string removed = lines[3];
    lines.erase(lines.begin() + 3);
    {
        std::ofstream file(path, std::ios::trunc);
        for (const std::string& line : lines) {
            file << line << "\n";
        }
    }
    platform::S_CAPTURE_EXCHANGE exchange;
    std::string error;
    ASSERT_TRUE(platform::ParseCaptureExchange(removed, exchange, error)) << error;
    const std::vector<std::uint8_t> buffer = exchange.direction == platform::SCSI_IOCTL_DATA_OUT
                                                 ? exchange.sent
                                                 : std::vector<std::uint8_t>(exchange.length);
    const std::string named =
        "not in the capture: " +
        platform::DescribeCaptureCommand(exchange.letter, exchange.cdb, exchange.direction, buffer);

    const std::string out = (m_stateDir / "strict.out").string();
    const std::string err = (m_stateDir / "strict.err").string();
    const std::string command = std::string("'") + HALVERN_DRIVE_PROGRAM +
                                "' --strict --emulate=replay:'" + path + "' settings >'" + out +
                                "' 2>'" + err + "' </dev/null";
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the test runs no other thread meanwhile
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream errFile(err);
    const std::string errText((std::istreambuf_iterator<char>(errFile)), {});
    EXPECT_EQ(errText.find("halvern-drive: " + named + "\n"), 0U) << errText;
    EXPECT_NE(errText.find("halvern-drive: replay: 2 command(s) answered from the capture, 1 not"),
              std::string::npos)
        << errText;
    std::ifstream outFile(out);
    const std::string outText((std::istreambuf_iterator<char>(outFile)), {});
    EXPECT_EQ(outText, "");  // stopped before the settings were printed

    // Without --strict the same capture runs to the end and counts the miss.
    const S_RUN lenient = Run({"--emulate=replay:" + path, "settings"});
    EXPECT_NE(lenient.err.find("halvern-drive: " + named + "\n"), std::string::npos);
    EXPECT_NE(lenient.err.find(" 1 not in it (1 distinct)"), std::string::npos) << lenient.err;
}

}  // namespace

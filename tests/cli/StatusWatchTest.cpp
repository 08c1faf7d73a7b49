// SPDX-License-Identifier: GPL-3.0-or-later
// status --watch on the program's clock while a drive leaves and returns and while its disc is
// changed, and the commands that do not watch when their drive leaves.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "emulator/EmulatorBackend.h"
#include "tests/cli/CliTestSupport.h"

namespace {

using cli_testing::S_RUN;
using std::chrono::milliseconds;

// The manual clock of the fixture, with things to do once the time has come (seen after each
// sleep) and Ctrl-C at a deadline, so a watch ends after a known number of readings.
class CWatchClock final : public platform::IClock {
public:
    explicit CWatchClock(milliseconds stopAt) : m_stopAt(stopAt) {}
    platform::Milliseconds Now() const override { return m_clock.Now(); }
    void Sleep(platform::Milliseconds duration) override {
        m_clock.Sleep(duration);
        for (auto due = m_actions.begin(); due != m_actions.end() && due->first <= Now();) {
            due->second();
            due = m_actions.erase(due);
        }
        if (Now() >= m_stopAt) {
            cli::g_bCliInterrupted.store(true);
        }
    }
    void At(milliseconds when, std::function<void()> action) {
        m_actions.emplace(when, std::move(action));
    }

private:
    platform::CManualClock m_clock;
    milliseconds m_stopAt;
    std::multimap<milliseconds, std::function<void()>> m_actions;
};

// The emulated drive of the running command (the backend that RunCli installed).
emu::CEmulatedDrive& RunningDrive(char letter) {
    const auto backend =
        std::dynamic_pointer_cast<emu::CEmulatorBackend>(platform::GetSharedScsiBackend());
    EXPECT_NE(backend, nullptr);
    return *backend->Drive(letter);
}

class StatusWatchTest : public cli_testing::CCliFixture {
protected:
    void SetUp() override {
        CCliFixture::SetUp();
        cli::g_bCliInterrupted.store(false);
    }
    void TearDown() override {
        cli::g_bCliInterrupted.store(false);
        CCliFixture::TearDown();
    }
    // A profile with drive D (an audio CD of tracks) and the given extra keys of D.
    std::string Profile(const std::string& timing, const std::string& keysOfD,
                        const std::string& tracks = R"([{"length": 3000}])") {
        const auto path = m_stateDir / "watch.json";
        std::ofstream(path) << R"({"timing": )" << timing << R"(, "drives": [{"letter": "D",
            "family": "VKD-M07", "disc": {"type": "CD-ROM", "tracks": )"
                            << tracks << "}" << keysOfD << "}]}";
        return "--emulate=" + path.string();
    }
    // Runs a watch until the clock reaches stopAt; the JSON objects it printed.
    std::vector<nlohmann::json> Watch(CWatchClock& clock, std::vector<std::string> args,
                                      S_RUN& run) {
        const platform::CScopedClock useClock(clock);
        run = Run(std::move(args));
        std::vector<nlohmann::json> objects;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            objects.push_back(nlohmann::json::parse(line));
        }
        return objects;
    }
};

// What each object of a watch is: "D" for a reading with a disc, "-" for one without, or the
// event.
std::vector<std::string> Kinds(const std::vector<nlohmann::json>& objects) {
    std::vector<std::string> kinds;
    for (const nlohmann::json& object : objects) {
        EXPECT_EQ(object.at("drive"), "D");
        if (object.contains("event")) {
            kinds.push_back(object.at("event"));
        } else {
            kinds.push_back(object.at("disc").is_null() ? "-" : "D");
        }
    }
    return kinds;
}

// D leaves at 2.5 s and is back at 6 s: readings at 0, 1 and 2 s, one event at the 3 s tick,
// nothing at 4 and 5 s, the return and a reading at 6 s, readings at 7 and 8 s, Ctrl-C at 9 s.
TEST_F(StatusWatchTest, DriveThatLeavesIsReportedOnceAndReadAgainOnceBack) {
    CWatchClock clock(milliseconds(9000));
    S_RUN run;
    const auto objects =
        Watch(clock,
              {Profile(R"("instant")", R"(, "unplugAfterMs": 2500, "replugAfterMs": 6000)"),
               "--json", "--trace", "--drive", "D", "status", "--watch"},
              run);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Kinds(objects),
              (std::vector<std::string>{"D", "D", "D", "drive-gone", "drive-back", "D", "D", "D"}));
    EXPECT_EQ(objects[3].at("message"), "drive D went away; looking for it again every second");
    EXPECT_EQ(objects[4].at("message"), "drive D is back");

    // Standard error: each event once; while away nothing is sent but, at the return, the two
    // questions that tell the drive is the one that left.
    const std::string gone =
        "halvern-drive: drive D went away; looking for it again every second\n";
    const std::string back = "halvern-drive: drive D is back\n";
    const std::size_t goneAt = run.err.find(gone);
    const std::size_t backAt = run.err.find(back);
    ASSERT_NE(goneAt, std::string::npos) << run.err;
    ASSERT_NE(backAt, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(gone, goneAt + 1), std::string::npos);
    const std::string away = run.err.substr(goneAt + gone.size(), backAt - goneAt - gone.size());
    EXPECT_EQ(away,
              "scsi D: 3C 02 F1 00 00 00 00 00 30 00 00 00 in 48 -> check 06/29/00\n"
              "scsi D: 3C 02 F1 00 00 00 00 00 30 00 00 00 in 48 -> good\n"
              "scsi D: 12 00 00 00 FE 00 00 00 00 00 00 00 in 254 -> good\n");
}

// Standard error that acts on each line as it is written: with --trace a line per command, so
// a test can unplug the drive in the middle of a reading.
class CLineHook final : public std::streambuf {
public:
    explicit CLineHook(std::function<void(const std::string&)> onLine)
        : m_onLine(std::move(onLine)) {}
    std::string text;

protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) {
            return traits_type::not_eof(c);
        }
        text.push_back(traits_type::to_char_type(c));
        if (c == '\n') {
            const std::size_t start = text.rfind('\n', text.size() - 2);
            m_onLine(text.substr(start == std::string::npos ? 0 : start + 1));
        }
        return c;
    }

private:
    std::function<void(const std::string&)> m_onLine;
};

S_RUN RunHooked(std::vector<std::string> args, std::function<void(const std::string&)> onLine) {
    CLineHook hook(std::move(onLine));
    std::ostream err(&hook);
    std::ostringstream out;
    std::istringstream in;
    const int status = cli::RunCli(args, out, err, in);
    return {status, out.str(), hook.text};
}

// Without --json the readings go to standard output as text and the events only to standard
// error. A drive that leaves in the middle of a reading: that half reading is not printed.
TEST_F(StatusWatchTest, TextWatchPrintsOnlyWholeReadings) {
    CWatchClock clock(milliseconds(6000));
    clock.At(milliseconds(4000), [] { RunningDrive('D').SetAttached(true); });
    const platform::CScopedClock useClock(clock);
    bool unplugged = false;
    const S_RUN run = RunHooked(
        {Profile(R"("instant")", ""), "--trace", "status", "--watch"},
        [&](const std::string& line) {
            // In the second reading, once its counters were read.
            if (!unplugged && clock.Now() >= milliseconds(1000) && line.starts_with("scsi D: 51")) {
                unplugged = true;
                RunningDrive('D').SetAttached(false);
            }
        });
    EXPECT_EQ(run.status, 0) << run.err;
    // Readings at 0 s, then (after the one cut short at 1 s) at 4 and 5 s.
    EXPECT_EQ(LinesStartingWith(run.out, "Error Indicator: ").size(), 3u) << run.out;
    EXPECT_EQ(LinesStartingWith(run.out, "Disc Type: CD-ROM").size(), 3u) << run.out;
    EXPECT_EQ(run.out.find("went away"), std::string::npos);
    EXPECT_EQ(LinesStartingWith(run.err, "halvern-drive: drive D").size(), 2u) << run.err;
}

// A drive that stays away: nothing more after the event, and Ctrl-C ends the watch with 0.
TEST_F(StatusWatchTest, DriveThatStaysAwayLeavesTheWatchQuiet) {
    CWatchClock clock(milliseconds(6000));
    S_RUN run;
    const auto objects = Watch(
        clock,
        {Profile(R"("instant")", R"(, "unplugAfterMs": 500)"), "--json", "status", "--watch"}, run);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Kinds(objects), (std::vector<std::string>{"D", "drive-gone"}));
}

// The other commands do not wait for a drive that leaves: one that loses its drive midway fails
// as such, not as a success with empty values, and a CD check ends as a disc that is not
// available.
TEST_F(StatusWatchTest, CommandsWhoseDriveLeavesFailAtOnce) {
    CWatchClock clock(milliseconds(600000));
    const platform::CScopedClock useClock(clock);
    int reads = 0;
    const S_RUN settings = RunHooked({Profile(R"("instant")", ""), "--json", "--trace", "settings"},
                                     [&](const std::string& line) {
                                         if (line.starts_with("scsi D: 3C 01 F4") && ++reads == 2) {
                                             RunningDrive('D').SetAttached(false);
                                         }
                                     });
    EXPECT_EQ(settings.status, 1);
    EXPECT_NE(settings.out.find(
                  R"("code":"drive-gone","message":"drive D went away during the command")"),
              std::string::npos)
        << settings.out;
    EXPECT_EQ(settings.out.find(R"("settings":{)"), std::string::npos);
    EXPECT_EQ(clock.Now(), milliseconds(0));  // nothing waited

    // Unplugged while it measures the first track (from about 7.5 s on, 4 s a track).
    const S_RUN check = Run({Profile(R"("realistic")", R"(, "unplugAfterMs": 9000)",
                                     R"([{"length": 30000}, {"length": 30000}])"),
                             "--json", "cdcheck"});
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_NE(check.err.find("This disc is not available."), std::string::npos) << check.err;
    EXPECT_NE(check.out.find(R"("code":"disc-not-available","message":"cdcheck: the disc is not )"
                             R"(available: the drive went away during the check")"),
              std::string::npos)
        << check.out;
}

// An eject and an insert while watching: the reading after the eject shows no disc, and the new
// disc shows within two ticks of its insertion (it spins up for half a second).
TEST_F(StatusWatchTest, ChangedDiscShowsWithinTwoTicks) {
    CWatchClock clock(milliseconds(7500));
    clock.At(milliseconds(2000), [] { RunningDrive('D').RemoveDisc(); });
    clock.At(milliseconds(4000),
             [] { RunningDrive('D').InsertDisc(emu::MakeDisc(emu::EMediaKind::BdR)); });
    S_RUN run;
    const auto objects = Watch(clock,
                               {Profile(R"({"mode": "realistic", "spinUpMs": 500,
                                            "playback": false})",
                                        ""),
                                "--json", "status", "--watch"},
                               run);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> types;
    types.reserve(objects.size());
    for (const nlohmann::json& object : objects) {
        types.push_back(object.at("disc").is_null() ? "-" : std::string(object["disc"]["type"]));
    }
    // A reading waits while the disc spins up, as the status page's does: the first one ends at
    // 1 s. The CD leaves at 2 s: no disc at 2 and 3 s. The BD-R goes in at 4 s, and that tick's
    // reading already shows it, then 6 and 7 s.
    EXPECT_EQ(types, (std::vector<std::string>{"cd-rom", "-", "-", "bd-r-single", "bd-r-single",
                                               "bd-r-single"}));
}

}  // namespace

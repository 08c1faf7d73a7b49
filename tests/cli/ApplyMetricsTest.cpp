// SPDX-License-Identifier: GPL-3.0-or-later
// halvern-drive apply and metrics as a user runs them, on the built-in emulated drives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "cli/CdCheckResultFile.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/ScriptedBackend.h"

namespace {

using cli_testing::S_RUN;
using json = nlohmann::json;

// Fixture for runs of the program that share one state folder within a test, so what one run
// saves, or a lock taken there, is met by the next run.
class ApplyMetricsTest : public cli_testing::CCliFixture {
protected:
    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is handed to a run. A failed write is not reported here; it shows up as
    // an unexpected result of the run that reads the file.
    std::string WriteFile(const std::string& name, const std::string& text) {
        std::string path = (m_stateDir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    // Asks through a run of its own, so it sees what a later run sees. Only the inner "settings"
    // object is returned, because that is the form apply accepts as a file.
    json Settings(const std::string& drive) {
        const S_RUN run = Run({"--emulate", "--drive", drive, "--json", "settings"});
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out)["settings"];
    }
    // The leading ": " ties the match to the start of a command in the trace, so the same bytes
    // further along a line do not count. A line such as "scsi D: 3C 01 F4" is no write.
    static bool Writes(const std::string& trace) {
        return trace.find(": 3B 01 FA") != std::string::npos ||
               trace.find(": BB ") != std::string::npos;
    }
    // Holds drive letter's lock as another program of this utility would.
    class CHeldDrive {
    public:
        // For 'D' the lock file is halvern-drive/drive-D.json.drive-lock under the state folder.
        // flock belongs to the open file description, so a run that opens the file itself is kept
        // out even within the same process.
        CHeldDrive(const std::filesystem::path& state, char letter) {
            const auto folder = state / "halvern-drive";
            std::filesystem::create_directories(folder);
            const auto path = folder / (std::string("drive-") + letter + ".json.drive-lock");
            m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            // LOCK_NB makes a lock that is already held fail the test at once instead of hanging
            // it.
            EXPECT_EQ(::flock(m_fd, LOCK_EX | LOCK_NB), 0);
        }
        // Closing the only descriptor releases the lock, so the drive is busy exactly as long as
        // the object lives.
        ~CHeldDrive() { ::close(m_fd); }
        // A copy would close the same descriptor a second time and end the lock early.
        CHeldDrive(const CHeldDrive&) = delete;
        CHeldDrive& operator=(const CHeldDrive&) = delete;

    private:
        int m_fd = -1;
    };
};

// A file that is not right is a usage error naming the key, and nothing reaches a drive.
TEST_F(ApplyMetricsTest, BadFilesAreUsageErrorsThatNameTheKey) {
    // Each file is paired with text the error must contain: the key at fault, or "object" or
    // "JSON" when the file as a whole is wrong. One bad key rejects the file even beside a valid
    // one, as with videoAudioMode and ledOff.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"ledOf": true})", "ledOf"},
        {R"({"ledOff": "on"})", "ledOff"},
        {R"({"ledOff": null})", "ledOff"},
        {R"({"bdWriteMode": 5})", "bdWriteMode"},
        {R"({"dvdWriteMode": -1})", "dvdWriteMode"},
        {R"({"bdWriteMode": 2.5})", "bdWriteMode"},
        {R"({"readingMode": "high-speed"})", "readingMode"},
        {R"({"videoAudioMode": true, "ledOff": false})", "videoAudioMode"},
        {R"([1, 2])", "object"},
        {R"({"ledOff": tru)", "JSON"},
    };
    std::vector<std::vector<std::string>> runs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A name per case keeps every file in place for the second pass over the runs at the end.
        const std::string path = WriteFile("bad" + std::to_string(i) + ".json", cases[i].first);
        runs.push_back({"apply", path});
        const S_RUN run = Run({"--emulate", "--json", "apply", path});
        EXPECT_EQ(run.status, 2) << cases[i].first;
        EXPECT_NE(run.err.find(cases[i].second), std::string::npos) << run.err;
        // With --json the error is also reported as an object on standard output, beside the text
        // on standard error.
        EXPECT_EQ(json::parse(run.out)["error"]["code"], "usage");
    }
    runs.push_back({"apply"});
    runs.push_back({"apply", (m_stateDir / "missing.json").string()});
    runs.push_back({"apply", "a.json", "b.json"});
    runs.push_back({"metrics", "--output"});
    runs.push_back({"settings", "--results", "x"});
    ExpectUsageErrorsSendNothing(runs);
}

// --check reports and writes nothing; apply changes what differs; a second apply changes
// nothing, also in a later run (saved), from standard input as from a file. Keys are
// reported in the order of the file (here sorted).
TEST_F(ApplyMetricsTest, CheckThenApplyThenNothingLeft) {
    // Taken before anything is changed, so it serves as the target that both later applies aim
    // for.
    const std::string factory = WriteFile("factory.json", Settings("D").dump());
    ASSERT_EQ(Run({"--emulate", "set", "led-off", "on", "--save"}).status, 0);
    ASSERT_EQ(Run({"--emulate", "set", "bd-write-mode", "3", "--save"}).status, 0);
    const json changedSettings = Settings("D");

    // The trace goes to standard error, which leaves standard output as plain JSON to parse.
    const S_RUN check = Run({"--emulate", "--trace", "--json", "apply", "--check", factory});
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_FALSE(Writes(check.err)) << check.err;
    const json checked = json::parse(check.out);
    EXPECT_EQ(checked["check"], true);
    EXPECT_EQ(checked["drives"][0]["changed"], json({"bdWriteMode", "ledOff"}));
    EXPECT_EQ(Settings("D"), changedSettings);

    const S_RUN apply = Run({"--emulate", "--trace", "--json", "apply", "--save", factory});
    ASSERT_EQ(apply.status, 0) << apply.err;
    // Also shows that Writes recognises a real change, without which the checks for no writes
    // would prove nothing.
    EXPECT_TRUE(Writes(apply.err));
    EXPECT_EQ(json::parse(apply.out)["drives"][0]["changed"], json({"bdWriteMode", "ledOff"}));
    // Both sides go through the sorted json type, so equal settings give equal text.
    EXPECT_EQ(Settings("D").dump(), json::parse(std::ifstream(factory)).dump());

    std::ifstream file(factory);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    const S_RUN again = Run({"--emulate", "--trace", "--json", "apply", "-"}, text);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(Writes(again.err));
    EXPECT_EQ(json::parse(again.out)["drives"][0]["changed"], json::array());
    // Every key of the file must be accounted for: none changed and 13 unchanged.
    EXPECT_EQ(json::parse(again.out)["drives"][0]["unchanged"].size(), 13U);
}

// --all: each drive its own report; the worst outcome decides: busy over refused over success.
TEST_F(ApplyMetricsTest, AllDrivesReportTheWorstOutcome) {
    const std::string file = WriteFile("rta.json", R"({"realTimeAmbrisa": true})");
    // The first drive takes the key and the second refuses it, so the run ends with 5 although one
    // change was made.
    const S_RUN refused = Run({"--emulate", "--json", "apply", "--all", file});
    EXPECT_EQ(refused.status, 5) << refused.err;
    const json report = json::parse(refused.out);
    ASSERT_EQ(report["drives"].size(), 2U);
    EXPECT_EQ(report["drives"][0]["changed"], json({"realTimeAmbrisa"}));
    EXPECT_EQ(report["drives"][1]["refused"][0]["reason"], "not-supported");
    EXPECT_EQ(report["error"]["code"], "not-allowed");

    const CHeldDrive held(m_stateDir, 'D');
    // --wait 0 gives up on the held drive at once. The statuses are then 6 and 5, and the run as a
    // whole ends with 6.
    const S_RUN busy = Run({"--emulate", "--json", "--wait", "0", "apply", "--all", file});
    EXPECT_EQ(busy.status, 6) << busy.err;
    const json busyReport = json::parse(busy.out);
    EXPECT_EQ(busyReport["error"]["code"], "drive-busy");
    EXPECT_EQ(busyReport["drives"][0]["exitStatus"], 6);
    EXPECT_EQ(busyReport["drives"][1]["exitStatus"], 5);  // drive E was still done
}

// A drive that does not take a value: exit status 1, the key not taken, the others as they are.
TEST_F(ApplyMetricsTest, AValueTheDriveDoesNotTakeIsADriveFailure) {
    // A supported drive whose settings block never changes (all zero).
    testing_support::CScopedScriptedBackend backend;
    // The 12 characters of the name fill bytes 16 to 27 of the reply; the rest stays zero.
    std::vector<std::uint8_t> identity(48, 0);
    const std::string text = "KPW 3100HX15";
    std::copy(text.begin(), text.end(), identity.begin() + 16);
    backend->Reply({0x3C, 0x02, 0xF1}, identity);
    // The unchanging block already reads as ambrisa off, so that key needs no change, while ledOff
    // still reads as off after the attempt and is reported as not taken.
    const std::string file = WriteFile("led.json", R"({"ambrisa": "off", "ledOff": true})");
    // No --emulate here: the run has to reach the scripted backend, not the built-in drives.
    const S_RUN run = Run({"--json", "apply", file});
    EXPECT_EQ(run.status, 1) << run.err;
    const json report = json::parse(run.out);
    EXPECT_EQ(report["error"]["code"], "value-not-taken");
    EXPECT_EQ(report["drives"][0]["unchanged"], json({"ambrisa"}));
    EXPECT_EQ(report["drives"][0]["notTaken"], json({"ledOff"}));
    EXPECT_EQ(report["drives"][0]["changed"], json::array());
}

// metrics: the kept CD check result of the drive it belongs to; a busy drive says so and sends
// no settings; --output replaces the file whole.
TEST_F(ApplyMetricsTest, MetricsShowKeptResultsAndBusyDrives) {
    const json list = json::parse(Run({"--emulate", "--json", "list"}).out);
    // A kept result is matched to its drive by label, so the label is read from the program rather
    // than written out here.
    const std::string labelD = list["drives"][0]["label"];
    std::string error;
    const nlohmann::ordered_json result = {
        {"mode", "quick"},
        {"level", "C"},
        {"condition", "low"},
        {"samples", {{"levelB", 7}, {"levelC", 2}, {"levelD", 0}}}};
    ASSERT_TRUE(cli::KeepCdCheckResult('D', labelD, result, 1700000000, error)) << error;
    // Kept under drive E's letter but with a label that is not E's, so metrics must leave it out.
    ASSERT_TRUE(cli::KeepCdCheckResult('E', "another drive", result, 1700000000, error));

    const S_RUN metrics = Run({"--emulate", "metrics"});
    ASSERT_EQ(metrics.status, 0) << metrics.err;
    // Left without its closing brace so that a further label, such as level="B", can be added.
    const std::string labelsD = R"({drive="D",family="VKD-M07",node="emulated:D")";
    for (const std::string& line :
         {"halvern_drive_cd_check_defect_level" + labelsD + "} 2",
          "halvern_drive_cd_check_defect_samples" + labelsD + R"(,level="B"} 7)",
          "halvern_drive_cd_check_finished_timestamp_seconds" + labelsD + "} 1700000000",
          "halvern_drive_busy" + labelsD + "} 0",
          "halvern_drive_led_off_enabled" + labelsD + "} 0"}) {
        // The line end is part of the match, so a value of 2 is not found inside 25.
        EXPECT_NE(metrics.out.find(line + "\n"), std::string::npos) << line;
    }
    EXPECT_EQ(metrics.out.find(R"(cd_check_info{drive="E")"), std::string::npos);

    const std::string output = (m_stateDir / "halvern.prom").string();
    // Taken only after the first metrics run, which needed drive D free to report busy as 0.
    const CHeldDrive held(m_stateDir, 'D');
    const S_RUN busy = Run({"--emulate", "--trace", "metrics", "--output", output});
    // Unlike apply, metrics counts a busy drive as a success and reports it as a value.
    ASSERT_EQ(busy.status, 0) << busy.err;
    EXPECT_TRUE(busy.out.empty());
    EXPECT_FALSE(Writes(busy.err));
    EXPECT_EQ(LinesStartingWith(busy.err, "scsi D: 3C 01 F4").size(), 0U);
    std::ifstream file(output);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(text.find("halvern_drive_busy" + labelsD + "} 1\n"), std::string::npos);
    // The busy drive's settings are left out altogether, while drive E's are still written.
    EXPECT_EQ(text.find("halvern_drive_led_off_enabled" + labelsD), std::string::npos);
    EXPECT_NE(text.find(R"(halvern_drive_led_off_enabled{drive="E")"), std::string::npos);
    // The output lies directly in this folder, so a temporary file left over from writing it would
    // be found here.
    for (const auto& entry : std::filesystem::directory_iterator(m_stateDir)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
    }
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/cli/CliTestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/CliOptions.h"
#include "platform/locale/Locale.h"

#include "tests/support/ScriptedBackend.h"

namespace {

using cli_testing::S_RUN;

// Pins the answers of the command line, as text, JSON, exit status and commands sent. With
// --emulate a test talks to the built-in drives D and E or to a profile it writes; a scripted
// backend stands in where it must choose a drive's raw answers or refusals. What reached a drive
// is read from the "scsi" lines that --trace puts on standard error, or from the backend's sent
// list. The colour test changes the global output style and has to put it back before the next
// run.
class CliTest : public cli_testing::CCliFixture {
protected:
    // A prefix such as "scsi D: 3B 01 FA" picks out one drive and the first bytes of its commands,
    // since a trace line gives the letter, the command bytes, the data and the result in that
    // order.
    static std::vector<std::string> TraceLines(const std::string& err, const std::string& prefix) {
        return LinesStartingWith(err, prefix);
    }
};

TEST_F(CliTest, UsageErrorsSendNothing) {
    // In the case where --wait stands before set, the option takes "set" as its number of seconds.
    // 86400.5 lies half a second above the limit that WaitSeconds below still accepts. The last
    // case gives --output twice, the second time without a value.
    ExpectUsageErrorsSendNothing({
        {},
        {"frobnicate"},
        {"list", "--yes"},
        {"--drive", "B", "settings"},
        {"--drive"},
        {"--colour", "list"},
        {"-x", "list"},
        {"reset", "--all"},
        {"settings", "extra"},
        {"--emulate=", "list"},
        {"status", "--image", "x.png"},
        {"cdcheck", "--image"},
        {"cdcheck", "--all"},
        {"--wait", "set", "led-off", "on"},
        {"--wait", "-1", "set", "led-off", "on"},
        {"--wait=abc", "reset"},
        {"--wait", "86400.5", "reset"},
        {"--wait=1.2.3", "reset"},
        {"--wait"},
        {"metrics", "--output", "a.prom", "--output"},
    });
}

// --wait takes seconds from 0 to a day, a fraction rounded to the millisecond.
TEST(CliOptionsTest, WaitSeconds) {
    // The cases cover both ends of the range, 0 and 86400, which are allowed, a fraction (0.25 s
    // is 250 ms), one without a leading zero, and the option on either side of the command.
    const struct {
        std::vector<std::string> args;
        std::chrono::milliseconds wait;
    } cases[] = {
        {{"reset"}, cli::kDefaultDriveWait},
        {{"--wait", "0", "reset"}, std::chrono::milliseconds(0)},
        {{"--wait=0.25", "reset"}, std::chrono::milliseconds(250)},
        {{"reset", "--wait", "86400"}, std::chrono::milliseconds(86400000)},
        {{"--wait", ".5", "reset"}, std::chrono::milliseconds(500)},
    };
    for (const auto& c : cases) {
        // The parser is called directly, so a wait of a day is read but not waited.
        const cli::S_CLI_PARSE_RESULT parsed = cli::ParseCliArguments(c.args);
        EXPECT_EQ(parsed.error, "") << c.args.front();
        EXPECT_EQ(parsed.options.wait, c.wait) << c.args.front();
    }
}

// Usage messages name the option as it was given: "for COMMAND" only for an option that
// another command takes, after the command.
TEST_F(CliTest, UsageMessagesNameTheOption) {
    // --yes belongs to reset. After list the message can say for which command it is unknown;
    // before list no command has been read yet, so it names the option alone.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--bogus", "list"}, "halvern-drive: unknown option '--bogus'\n"},
        {{"list", "--bogus"}, "halvern-drive: unknown option '--bogus'\n"},
        {{"list", "--yes"}, "halvern-drive: unknown option '--yes' for 'list'\n"},
        {{"--yes", "list"}, "halvern-drive: unknown option '--yes'\n"},
    };
    for (const auto& c : cases) {
        const S_RUN run = Run(c.args);
        EXPECT_EQ(run.status, 2);
        // rfind with position 0 asks whether the text starts with the message; more may follow it.
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // An option a command takes may come before it.
    EXPECT_EQ(Run({"--emulate", "--all", "list"}).status, 0);
}

TEST_F(CliTest, HelpAndVersion) {
    EXPECT_EQ(Run({"--help"}).status, 0);
    EXPECT_NE(Run({"--help"}).out.find("clear-counters"), std::string::npos);
    for (const char* option : {"--version", "-V"}) {
        const S_RUN run = Run({option});
        EXPECT_EQ(run.status, 0);
        // The blank and bracket after the version keep a longer version with the same beginning
        // from passing.
        EXPECT_EQ(run.out.rfind(std::string("halvern-drive ") + HALVERN_TEST_VERSION + " (", 0), 0u)
            << run.out;
        EXPECT_NE(run.out.find("the window uses Qt "), std::string::npos) << run.out;
    }
}

// One table of exit statuses: --help shows it, and the README gives the same lines.
TEST_F(CliTest, ExitStatusTableIsTheSameInHelpAndReadme) {
    const std::string help = Run({"--help"}).out;
    // The table is compared as one block, so a changed status, wording or blank in
    // kCliExitStatusTable needs the same change in README.md.
    EXPECT_NE(help.find(std::string("Exit status:\n") + cli::kCliExitStatusTable),
              std::string::npos);
    const char* source = std::getenv("HALVERN_SOURCE_DIR");
    // The test needs this variable in its environment; building a path from a null pointer would
    // crash instead of failing.
    ASSERT_NE(source, nullptr);
    std::ifstream readmeFile(std::filesystem::path(source) / "README.md");
    const std::string readme((std::istreambuf_iterator<char>(readmeFile)),
                             std::istreambuf_iterator<char>());
    EXPECT_NE(readme.find(cli::kCliExitStatusTable), std::string::npos)
        << "README.md must hold the exit status table of --help";
}

TEST_F(CliTest, ListsTheBuiltInDrives) {
    const S_RUN run = Run({"--emulate", "--json", "list"});
    ASSERT_EQ(run.status, 0) << run.err;
    // auto copies the array out of the temporary that parse returns; a reference to it would
    // dangle after this line.
    const auto list = nlohmann::json::parse(run.out)["drives"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["letter"], "D");
    EXPECT_EQ(list[0]["family"], "VKD-M07");
    EXPECT_EQ(list[0]["cdCheck"], true);
    EXPECT_EQ(list[0]["label"].get<std::string>().rfind("D : ", 0), 0u);
    EXPECT_EQ(list[1]["letter"], "E");
    EXPECT_EQ(list[1]["family"], "VKD-M09");
    EXPECT_EQ(list[1]["cdCheck"], false);
}

TEST_F(CliTest, TraceShowsTheSixteenResetCommandsInOrder) {
    const S_RUN run = Run({"--emulate", "--trace", "reset", "--yes"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Filtering the two kinds of command into separate lists loses their order towards each other,
    // so the last check compares their positions in the whole trace.
    std::vector<std::string> lines = TraceLines(run.err, "scsi D: 3B 01 FA");
    const std::vector<std::string> speed = TraceLines(run.err, "scsi D: BB");
    ASSERT_EQ(speed.size(), 1u);
    EXPECT_EQ(speed[0], "scsi D: BB 00 00 00 FE 00 00 00 00 00 C2 00 none 0 -> good");
    ASSERT_EQ(lines.size(), 15u);
    // Bytes 6 to 8 of the command hold the length, 00 01 00, which is the 256 shown after "out".
    // The trace prints fewer data bytes than were sent.
    const std::string page = "scsi D: 3B 01 FA 00 00 00 00 01 00 00 00 00 out 256 ";
    const std::string zero = page + "data=- -> good";
    // Eight pages with data and seven of these between them make the 15 lines; with the speed
    // command that is 16. The page starting with 0B is sent twice, second and last, and comparing
    // the whole list pins that order.
    const std::vector<std::string> expected = {
        page + "data=01 80 00 00 00 01 -> good", zero, page + "data=0B 00 00 01 -> good",    zero,
        page + "data=0A 00 00 01 -> good",       zero, page + "data=0C 00 00 01 -> good",    zero,
        page + "data=0D 00 00 01 -> good",       zero, page + "data=09 00 00 00 01 -> good", zero,
        page + "data=08 00 00 01 -> good",       zero, page + "data=0B 00 00 01 -> good",
    };
    EXPECT_EQ(lines, expected);
    // The speed-mode command comes first.
    EXPECT_LT(run.err.find("scsi D: BB"), run.err.find("scsi D: 3B 01 FA"));
}

TEST_F(CliTest, ResetAsksFirst) {
    // The second argument of Run is what the user types. Declining is no failure, so the status
    // stays 0.
    S_RUN run = Run({"--emulate", "--trace", "reset"}, "n\n");
    EXPECT_EQ(run.status, 0);
    // The question goes to standard error, without the resource's leading blank.
    EXPECT_NE(run.err.find("\nReset all of the settings to the factory default. OK? [y/N] "),
              std::string::npos);
    EXPECT_NE(run.err.find("Nothing was changed."), std::string::npos);
    // The question and the notice both go to standard error, so a pipe on standard output receives
    // nothing.
    EXPECT_TRUE(run.out.empty());
    EXPECT_TRUE(TraceLines(run.err, "scsi D: 3B 01 FA").empty());
    run = Run({"--emulate", "--trace", "reset"}, "y\n");
    // Answering y sends as many page commands as --yes does in the trace test above.
    EXPECT_EQ(TraceLines(run.err, "scsi D: 3B 01 FA").size(), 15u);
}

TEST_F(CliTest, SettingsAfterResetAreTheFactoryDefaults) {
    ASSERT_EQ(Run({"--emulate", "reset", "--yes"}).status, 0);
    const S_RUN run = Run({"--emulate", "--json", "settings"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto settings = nlohmann::json::parse(run.out)["settings"];
    EXPECT_EQ(settings["readingModeSelection"], "advanced-quiet");
    EXPECT_EQ(settings["readingMode"], "quiet");
    EXPECT_EQ(settings["ambrisa"], "off");
    EXPECT_EQ(settings["realTimeAmbrisaSupported"], true);
    // The JSON library holds a boolean and a number to be unequal, so this needs false itself and
    // the next line the number 0.
    EXPECT_EQ(settings["smoothTrayLoading"], false);
    EXPECT_EQ(settings["bdWriteMode"], 0);
}

TEST_F(CliTest, StatusOfBothDrives) {
    // Without --drive the answer comes from D, whose built-in disc is a CD-ROM; E, asked for by
    // letter below, holds a BD-R.
    S_RUN run = Run({"--emulate", "--json", "status"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto status = nlohmann::json::parse(run.out);
    EXPECT_EQ(status["realTimeAmbrisaSupported"], true);
    EXPECT_EQ(status["disc"]["type"], "cd-rom");
    EXPECT_EQ(status["disc"]["typeText"], "CD-ROM");
    EXPECT_EQ(status["disc"]["discStatus"], "read-only");
    EXPECT_EQ(status["disc"]["discStatusText"], "Read Only");
    EXPECT_EQ(status["disc"]["mediaIdentifier"], nullptr);
    EXPECT_EQ(status["disc"]["sessions"], 1);

    run = Run({"--emulate", "--drive", "E", "status"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Does not support Real Time Ambrisa."), std::string::npos);
    EXPECT_NE(run.out.find("Disc Type: BD-R Single"), std::string::npos);
    EXPECT_NE(run.out.find("Disc Status: Finalized Disc"), std::string::npos);
}

// The text output speaks the interface's language throughout: the counters under the status
// page's captions, the list's words from the string tables.
TEST_F(CliTest, TextOutputFollowsTheLanguage) {
    struct Case {
        std::uint32_t locale;
        std::vector<std::string> status;
        std::vector<std::string> list;
    };
    // The expected texts begin and end with a newline, so a whole line has to match and not just a
    // part of it.
    const Case cases[] = {
        {platform::kLocaleEnglish,
         {"\nThe number of transfer sector: 0\n", "\nLast transferred time: 00:00:00\n"},
         {"\n    family: VKD-M07, CD check: yes\n", "\n    family: VKD-M09, CD check: no\n"}},
        {platform::kLocaleJapanese,
         {"\n転送セクター数: 0\n", "\n最終転送時間: 00:00:00\n"},
         {"\n    ファミリー: VKD-M07, CD チェック: あり\n",
          "\n    ファミリー: VKD-M09, CD チェック: なし\n"}},
    };
    for (const Case& c : cases) {
        // The override lasts to the end of the loop body, so status and list both run in this
        // language and the next case sets its own.
        const platform::CScopedLocaleOverride locale(c.locale);
        const S_RUN status = Run({"--emulate", "status"});
        ASSERT_EQ(status.status, 0) << status.err;
        for (const std::string& line : c.status) {
            EXPECT_NE(status.out.find(line), std::string::npos) << status.out;
        }
        const S_RUN list = Run({"--emulate", "list"});
        ASSERT_EQ(list.status, 0) << list.err;
        for (const std::string& line : c.list) {
            EXPECT_NE(list.out.find(line), std::string::npos) << list.out;
        }
        // Finding the Japanese lines does not rule out English ones beside them, so the two
        // outputs are joined and searched for words of the English captions.
        if (c.locale == platform::kLocaleJapanese) {
            for (const char* english : {"transfer", "transferred", "family", "CD check", "yes"}) {
                EXPECT_EQ((status.out + list.out).find(english), std::string::npos) << english;
            }
        }
    }
}

// On a colour terminal the quality indicator and word take the status page's colours; without
// colour (a pipe, NO_COLOR, TERM=dumb) no escape is written.
TEST_F(CliTest, StatusQualityInThePageColours) {
    const auto path = m_stateDir / "counters.json";
    // With 10000 sectors transferred, 1 error is 0.01 percent and shows one segment; 400 are 4
    // percent and show eight. In the escapes 1 is bold, 92 bright green, 91 bright red, and 0 ends
    // the colour.
    const struct {
        int errors;
        std::string segments;
        std::string word;
    } cases[] = {
        {1, "\x1b[1;92m#\x1b[0m", "Better"},                           // green, word plain
        {400, "\x1b[1;91m########\x1b[0m", "\x1b[1;91mFatal\x1b[0m"},  // red, and the word
    };
    for (const auto& c : cases) {
        std::ofstream(path) << R"({"timing": "instant", "drives": [{"letter": "D",
            "family": "VKD-M07", "identity": "KPW 3300HX64", "disc": {"type": "CD-ROM"},
            "counters": {"errorSectors": )"
                            << c.errors << R"(, "transferredSectors": 10000}}]})";
        // The style is a global that Run uses as it finds it, so the test can ask for colour
        // without a terminal.
        cli::g_cliOutStyle = {true, platform::ColourDepth::Basic};
        S_RUN run = Run({"--emulate=" + path.string(), "status"});
        // Reset before the assertion: a failing ASSERT leaves the test at once and would keep
        // colour on for later tests. The second run below also relies on it.
        cli::g_cliOutStyle = {};
        ASSERT_EQ(run.status, 0) << run.err;
        // The segments are searched together with the escape that ends them, so a ninth segment,
        // or a second one in the first case, would fail.
        EXPECT_NE(run.out.find("Error Indicator: " + c.segments), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(" " + c.word + " (level "), std::string::npos) << run.out;
        run = Run({"--emulate=" + path.string(), "status"});
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    }
}

// A drive's texts reach the terminal with their control characters shown, not sent.
TEST_F(CliTest, DriveTextCannotDriveTheTerminal) {
    testing_support::CScopedScriptedBackend backend;
    std::vector<std::uint8_t> inquiry(96, 0);
    // ESC ]0; up to BEL sets a terminal's window title, and ESC [2J clears the screen.
    const std::string text = "EVIL\x1b]0;owned\x07\x1b[2J";
    // INQUIRY text starts at byte 8. These 18 characters fill the vendor field (8 to 15) and run
    // on into the product field, which begins at 16.
    std::copy(text.begin(), text.end(), inquiry.begin() + 8);
    backend->Reply({0x12}, inquiry);
    // The backend is given no identity answer, so this is no supported drive; --all has it listed
    // all the same.
    const S_RUN run = Run({"list", "--all"});
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("EVIL\\x1B]0;owned\\x07\\x1B[2J"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
}

TEST_F(CliTest, ClearCounters) {
    EXPECT_EQ(Run({"--emulate", "clear-counters"}).status, 0);
    const auto status = nlohmann::json::parse(Run({"--emulate", "--json", "status"}).out);
    // Clearing and reading are two separate runs. The counter has to be the number 0, as null
    // would not compare equal to it.
    EXPECT_EQ(status["realTimeAmbrisa"]["transferredSectorCount"], 0);
    EXPECT_EQ(status["realTimeAmbrisa"]["qualityLevel"], 0);
}

TEST_F(CliTest, MissingDrivesAndRefusals) {
    // The emulator has drives D and E, so F is a letter without a drive.
    EXPECT_EQ(Run({"--emulate", "--drive", "F", "settings"}).status, 1);
    {
        testing_support::CScopedScriptedBackend backend;
        // With no letters the backend is a system without drives. The braces end this backend
        // before the next one is set up.
        backend->letters.clear();
        const S_RUN run = Run({"settings"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("no supported drive"), std::string::npos);
    }
    {
        // A drive that identifies itself but whose later commands the system refuses.
        testing_support::CScopedScriptedBackend backend;
        std::vector<std::uint8_t> identity(48, 0);
        const std::string text = "KPW 3100HX15";
        // The identity text stands at byte 16 of the answer to 3C 02 F1; with it the drive counts
        // as supported.
        std::copy(text.begin(), text.end(), identity.begin() + 16);
        backend->Reply({0x3C, 0x02, 0xF1}, identity);
        // The identity command is still answered, so the run gets past the search for a drive and
        // fails on the refusal, not with "no supported drive".
        backend->Refuse({0x3C, 0x01, 0xF4});
        const S_RUN run = Run({"settings"});
        EXPECT_EQ(run.status, 1);
        // The node and the system's reason; no remedy that does not apply.
        EXPECT_NE(run.err.find("the system refused a command on scripted:D: Operation not "
                               "permitted."),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("sg module"), std::string::npos) << run.err;
    }
}

// A command sends only to the drive it names: none to the other drive, the identity question
// once to a drive that is no supported one, nothing at a letter without a drive.
TEST_F(CliTest, ACommandSendsOnlyToTheDriveItNames) {
    // The letter is character 5 of a trace line, right after "scsi ". The set folds repeated
    // commands to one drive into one entry.
    const auto letters = [](const std::string& err) {
        std::set<char> seen;
        for (const std::string& line : LinesStartingWith(err, "scsi ")) {
            seen.insert(line.at(5));
        }
        return seen;
    };
    EXPECT_EQ(letters(Run({"--emulate", "--trace", "--drive", "E", "status"}).err),
              std::set<char>{'E'});
    EXPECT_EQ(letters(Run({"--emulate", "--trace", "--drive", "D", "settings"}).err),
              std::set<char>{'D'});
    // Nothing is traced at all: a letter without a drive does not even get the identity question.
    EXPECT_TRUE(letters(Run({"--emulate", "--trace", "--drive", "F", "settings"}).err).empty());

    testing_support::CScopedScriptedBackend backend;
    // Both letters exist but have no identity scripted, so D turns out unsupported and the command
    // must stop after asking it.
    backend->letters = {'C', 'D'};
    const S_RUN run = Run({"--trace", "--drive", "D", "status"});
    EXPECT_EQ(run.status, 1);
    // The assertion also guards the indexing below, which needs an entry to exist.
    ASSERT_EQ(backend->sent.size(), 1U);  // D's identity, once; C is not probed
    EXPECT_EQ(backend->sent[0].letter, 'D');
    EXPECT_EQ(backend->sent[0].cdb[0], 0x3C);
}

TEST_F(CliTest, CdCheckNeedsADriveThatOffersIt) {
    const S_RUN run = Run({"--emulate", "--drive", "E", "--trace", "cdcheck"});
    EXPECT_EQ(run.status, 5);
    EXPECT_NE(run.err.find("does not offer the audio CD check"), std::string::npos) << run.err;
    // Nothing but the scan reached the drive.
    EXPECT_TRUE(TraceLines(run.err, "scsi E: 1B").empty());
}

TEST_F(CliTest, BadProfileIsRefusedWithOneMessage) {
    const auto path = m_stateDir / "bad.json";
    // The text is well-formed JSON, so the refusal is about the key "colour" that a profile does
    // not know, and the message must name both the file and the key.
    std::ofstream(path) << "{ \"drives\": [ { \"letter\": \"D\", \"colour\": 1 } ] }";
    const S_RUN run = Run({"--emulate=" + path.string(), "list"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("bad.json"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("colour"), std::string::npos) << run.err;
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// halvern-drive against hostile surroundings: a state folder that cannot keep a save, empty
// arguments, and standard output that cannot be written (run as a separate process).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/StoppedLockHolder.h"

namespace {

using cli_testing::S_RUN;

// Runs halvern-drive where a file, an argument, the drive's text or the output stands in its way,
// and pins the exit status together with the words on each stream. Run calls the command inside
// the test process; its emulated drive is the built-in one or comes from a JSON profile that the
// test writes into m_stateDir and passes with --emulate=. The runs of one test share that folder,
// so a saved settings file or its lock carries over to the next run. Cases about standard output
// itself go through RunProgram, which forks and executes the real program.
class CliHostileTest : public cli_testing::CCliFixture {};

TEST_F(CliHostileTest, SaveThatTheFileCannotKeepFailsWithThePathAndTheReason) {
    // Without --drive the command takes drive D here, hence the file's name. The last check of
    // this test finds the saved file at this very path, which shows that the folder made below
    // does block the save.
    const std::filesystem::path file = m_stateDir / "halvern-drive" / "drive-D.json";
    std::filesystem::create_directories(file);  // a folder where the file goes
    const S_RUN run = Run({"--emulate", "set", "led-off", "on", "--save"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string message =
        "halvern-drive: drive D did not keep the setting: cannot save the "
        "settings to " +
        file.string() + ": a folder of that name is in the way";
    // Once, although every later command with the save flag failed again.
    EXPECT_EQ(LinesStartingWith(run.err, "halvern-drive: "), std::vector<std::string>{message});
    // The drive itself took the setting, so standard output still reports it; the exit status and
    // standard error tell that it was not kept.
    EXPECT_EQ(run.out, "led-off: on\n");

    // With --json the failure is the result, carrying the value the drive reports.
    const S_RUN json = Run({"--emulate", "--json", "set", "led-off", "on", "--save"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(LinesStartingWith(json.err, "halvern-drive: "), std::vector<std::string>{message});
    const nlohmann::json object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object.at("error").at("code"), "not-saved");
    // The JSON message is the standard error line without its first 15 characters, "halvern-drive:
    // ", so both outputs share one wording.
    EXPECT_EQ(object.at("error").at("message"),
              message.substr(std::string("halvern-drive: ").size()));
    EXPECT_EQ(object.at("error").at("exitStatus"), 1);
    EXPECT_EQ(object.at("value"), "on");
    EXPECT_EQ(object.at("requested"), "on");
    // On failure the key is left out, not set to false.
    EXPECT_FALSE(object.contains("saved"));

    // Without --save nothing is kept, so nothing fails; a good folder saves.
    EXPECT_EQ(Run({"--emulate", "set", "led-off", "on"}).status, 0);
    // This form of remove throws on a folder that is not empty, so the step also fails the test if
    // a failed save left anything inside.
    std::filesystem::remove(file);
    const S_RUN saved = Run({"--emulate", "set", "led-off", "on", "--save"});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

// The saved-settings file locked by a stopped run: set waits --wait, says after a second who
// holds the file, and ends as for a busy drive (status 6, the holder in JSON), once.
TEST_F(CliHostileTest, ASettingsFileLockedByAStoppedRunMakesTheDriveBusy) {
    const std::filesystem::path file = m_stateDir / "halvern-drive" / "drive-D.json";
    // The holder locks a file in this folder before the program has run, so the folder must exist
    // by then; drive-D.json itself is not made.
    std::filesystem::create_directories(file.parent_path());
    // The lock sits on a file beside the settings, drive-D.json.lock. The holder lives to the end
    // of the test, so both runs below meet the same lock.
    testing_support::CStoppedLockHolder holder(file.string() + ".lock");
    ASSERT_GT(holder.Pid(), 0);
    const std::string who = "cli_tests (process " + std::to_string(holder.Pid()) + ")";
    // Three seconds outlast the one second after which the wait is announced, so this run prints
    // the notice and the final error. With --wait 0 below there is no time for a notice, and one
    // line is left.
    const S_RUN run = Run({"--emulate", "--wait", "3", "set", "led-off", "on", "--save"});
    EXPECT_EQ(run.status, 6) << run.err;
    EXPECT_EQ(LinesStartingWith(run.err, "halvern-drive: "),
              (std::vector<std::string>{
                  "halvern-drive: drive D is busy: its settings file is locked by " + who +
                      "; waiting up to 3 s",
                  "halvern-drive: drive D is busy: its settings file is locked by " + who +
                      " (waited 3 s; --wait changes that); the drive took the setting but did "
                      "not keep it"}));

    const S_RUN json =
        Run({"--emulate", "--wait", "0", "--json", "set", "led-off", "on", "--save"});
    EXPECT_EQ(json.status, 6) << json.err;
    const nlohmann::json object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object.at("error").at("code"), "drive-busy");
    EXPECT_EQ(object.at("busy").at("kind"), "locked");
    EXPECT_EQ(object.at("busy").at("holder").at("pid"), holder.Pid());
    // Busy concerns the settings file alone: the drive had taken the value, and the JSON gives it
    // beside the error.
    EXPECT_EQ(object.at("value"), "on");
    EXPECT_EQ(LinesStartingWith(json.err, "halvern-drive: ").size(), 1u) << json.err;
}

// The empty word stands before the command, after it, and behind --emulate, which takes a value
// only after "=" and so does not swallow it.
TEST_F(CliHostileTest, EmptyArgumentsAreRefused) {
    // The first element spells out its type because the element type of a braced list cannot be
    // deduced from nested braces.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"", "list"}, {"list", ""}, {"--emulate", "", "status"}}) {
        const S_RUN run = Run(args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(run.err.find("halvern-drive: empty argument"), std::string::npos) << run.err;
    }
}

// /dev/zero has no end, so reading it as a profile would not return; the refusal has to come
// before the read.
TEST_F(CliHostileTest, ProfileThatIsNotARegularFileIsRefused) {
    const S_RUN run = Run({"--emulate=/dev/zero", "list"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "halvern-drive: /dev/zero: is not a regular file\n");
}

// INQUIRY text and a medium identifier carrying ESC, BEL, a newline and 0xFF.
TEST_F(CliHostileTest, DriveTextReachesTheTerminalEscaped) {
    const std::filesystem::path profile = m_stateDir / "hostile.json";
    // An override replaces bytes, given by offset, in the answer to the matching command. Offset 8
    // of INQUIRY is where the vendor text starts; 104 to 107 overwrite the first four characters
    // of the medium identifier.
    std::ofstream(profile) << R"({"timing": "instant", "drives": [{"letter": "D",
        "disc": {"type": "BD-R", "mediaId": "HALVRNR01"},
        "overrides": [{"match": "12", "bytes": {"8": 27, "9": 7, "10": 10, "11": 255}},
                      {"match": "AD 01", "bytes": {"104": 27, "105": 7, "106": 10, "107": 255}}]}]})";
    const std::string emulate = "--emulate=" + profile.string();
    // The four patched bytes in order: 27 is 1B, 7 is 07, 10 is 0A and 255 is FF.
    const std::string escaped = "\\x1B\\x07\\x0A\\xFF";
    for (const std::vector<std::string>& args : {std::vector<std::string>{emulate, "list"},
                                                 {emulate, "list", "--all"},
                                                 {emulate, "status"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const S_RUN run = Run(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(escaped), std::string::npos) << run.out;
        // A newline is allowed here because lines end with it, so this loop would miss one sent
        // raw by the drive. The search for the whole escaped sequence above catches that, as it
        // contains \x0A.
        for (const char c : run.out) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << static_cast<int>(byte);
        }
    }
    // The JSON output keeps the drive's text, escaped the JSON way.
    const S_RUN json = Run({emulate, "--json", "list"});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::string label = nlohmann::json::parse(json.out).at("drives").at(0).at("label");
    // Only the first three patched bytes are looked for: the fourth, 0xFF, is not UTF-8 and does
    // not survive into JSON as it is.
    EXPECT_NE(label.find("\x1b\x07\n"), std::string::npos) << label;
}

// The same drive texts in JSON: the INQUIRY and identity bytes read as UTF-8 (0xFF is no
// UTF-8, so U+FFFD; C2 9B is U+009B), the medium identifier one character per byte (0xFF is
// U+00FF, 9B is U+009B); DEL and every C1 control written as \u00XX.
TEST_F(CliHostileTest, DriveTextInJsonIsDecodedAsDocumentedAndItsControlsEscaped) {
    const std::filesystem::path profile = m_stateDir / "hostile-json.json";
    std::ofstream(profile) << R"({"timing": "instant", "drives": [{"letter": "D",
        "disc": {"type": "BD-R", "mediaId": "HALVRNR01"},
        "overrides": [
            {"match": "12", "bytes": {"8": 127, "9": 194, "10": 155, "11": 255, "12": 195,
                                      "13": 169}},
            {"match": "3C 02 F1", "bytes": {"28": 127, "29": 194, "30": 155, "31": 255}},
            {"match": "AD 01", "bytes": {"104": 127, "105": 155, "106": 255}}]}]})";
    const std::string emulate = "--emulate=" + profile.string();
    const std::string replaced = "\xef\xbf\xbd";  // U+FFFD
    const struct {
        std::vector<std::string> args;
        std::string expected;  // as it stands in the JSON text
    } cases[] = {
        {{emulate, "--json", "list"}, "\"label\":\"D : \\u007f\\u009b" + replaced + "\xc3\xa9N"},
        {{emulate, "--json", "list", "--all"},
         "\"identity\":\"KPW 3300HX64\\u007f\\u009b" + replaced + "\""},
        {{emulate, "--json", "status"}, "\"mediaIdentifier\":\"\\u007f\\u009b\xc3\xbfVRNR01\""},
        {{emulate, "--json", "diagnose"}, "\"inquiry\": \"\\u007f\\u009b" + replaced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const S_RUN run = Run(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
        for (std::size_t i = 0; i < run.out.size(); ++i) {
            // Without the cast, a byte from 0x80 up is negative where char is signed, and the
            // comparison with 0x20 would reject valid UTF-8.
            const auto byte = static_cast<unsigned char>(run.out[i]);
            EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << i;
            // C2 leads the characters U+0080 to U+00BF, so a second byte below A0 would be a raw
            // C1 control: C2 9B fails, C2 A0 passes.
            if (byte == 0xC2 && i + 1 < run.out.size()) {
                EXPECT_GE(static_cast<unsigned char>(run.out[i + 1]), 0xA0) << i;  // no C1
            }
        }
        // The parser also rejects invalid UTF-8, so a raw 0xFF left in a string would fail here.
        EXPECT_TRUE(nlohmann::json::accept(run.out)) << run.out;
    }
}

// With instant timing whose tray comes back at once, the CD check runs without waiting.
TEST_F(CliHostileTest, CdCheckRunsUnderInstantTiming) {
    const std::filesystem::path profile = m_stateDir / "instant-cd.json";
    // The profile names no family or identity, so the emulator's defaults must give a drive that
    // offers the CD check; otherwise the command would end with status 5.
    std::ofstream(profile) << R"({"timing": {"mode": "instant", "trayReturns": true},
        "drives": [{"letter": "D", "disc": {"type": "CD-ROM",
            "tracks": [{"length": 3000}, {"length": 1500}]}}]})";
    const S_RUN run = Run({"--emulate=" + profile.string(), "cdcheck", "--quick"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// cdcheck --image writes a new file or replaces a regular one; a FIFO nobody reads, a folder, a
// link or a device node (made in the test's folder) is refused by name and left as it was.
TEST_F(CliHostileTest, PictureIsWrittenOnlyAsANewOrARegularFile) {
    const std::filesystem::path profile = m_stateDir / "instant-cd.json";
    std::ofstream(profile) << R"({"timing": {"mode": "instant", "trayReturns": true},
        "drives": [{"letter": "D", "disc": {"type": "CD-ROM", "tracks": [{"length": 3000}]}}]})";
    const std::filesystem::path folder = m_stateDir / "pictures";
    std::filesystem::create_directories(folder / "folder.png");
    // Opening a FIFO for writing blocks until somebody reads it, so a program that opened the path
    // before looking at its kind would hang here.
    ASSERT_EQ(::mkfifo((folder / "fifo.png").c_str(), 0600), 0);
    std::ofstream(folder / "old.png") << "not yet a picture";
    // The link leads to a regular file that could be replaced, so the refusal has to come from
    // looking at the link and not at its target.
    std::filesystem::create_symlink(folder / "old.png", folder / "link.png");
    // Making a device node needs privileges the test may lack. The flag then drops that case,
    // lowers the expected count of entries and ends the test as skipped.
    const bool device = ::mknod((folder / "device.png").c_str(), S_IFCHR | 0600, makedev(1, 5)) ==
                        0;  // the zero device
    const struct {
        const char* name;
        const char* kind;
    } refused[] = {{"fifo.png", "a FIFO (named pipe)"},
                   {"folder.png", "a folder"},
                   {"link.png", "a symbolic link"},
                   {"device.png", "a device"}};
    for (const auto& c : refused) {
        if (std::string(c.name) == "device.png" && !device) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        const S_RUN run =
            Run({"--emulate=" + profile.string(), "cdcheck", "--quick", "--image", path});
        // Status 4 keeps a finished check whose picture was not written apart from a check that
        // failed.
        EXPECT_EQ(run.status, 4) << run.err;
        EXPECT_EQ(LinesStartingWith(run.err, "halvern-drive: "),
                  std::vector<std::string>{"halvern-drive: cdcheck: cannot write the picture to " +
                                           path + ": it is " + c.kind +
                                           "; only a new file or a regular file is written"});
    }
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "fifo.png"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "folder.png"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.png"));
    const S_RUN replaced = Run({"--emulate=" + profile.string(), "cdcheck", "--quick", "--image",
                                (folder / "old.png").string()});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    std::ifstream picture(folder / "old.png", std::ios::binary);
    // A PNG file starts with the byte 0x89 followed by the letters PNG, hence the comparison from
    // the second character. The zeros make a file that is too short fail the comparison.
    char signature[4] = {};
    picture.read(signature, 4);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    // The fifo, the folder, the link and old.png make four entries, the device a fifth. The empty
    // braces are the end iterator.
    const std::size_t entries =
        static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    EXPECT_EQ(entries, device ? 5U : 4U);  // no temporary file left behind
    if (!device) {
        // GTEST_SKIP returns from the test, so it must stay behind the checks that do not need the
        // device.
        GTEST_SKIP() << "cannot make a device node here; the FIFO, folder and link were checked";
    }
}

// Only the start of these lines is pinned; the explanation behind it can be reworded freely.
TEST_F(CliHostileTest, HelpListsEveryExitStatus) {
    const S_RUN run = Run({"--help"});
    for (const char* status :
         {"  0  success", "  1  no supported drive", "  2  usage error", "  3  cdcheck: cancelled",
          "  4  cdcheck: the check finished", "  5  set: the page does not allow"}) {
        EXPECT_NE(run.out.find(status), std::string::npos) << status;
    }
}

// The program as a process, its standard output given as the case says.
struct S_PROCESS_RUN {
    // Stays -1 when the fork or the wait fails or a signal ends the program, which matches no
    // expected status.
    int status = -1;
    std::string err;
};

// /dev/null takes whatever is written, /dev/full fails writes with "No space left on device", and
// Closed starts the program without a descriptor 1.
enum class EOutput { DevNull, DevFull, Closed };

// The child sets up its three standard streams and executes the program; the parent waits and then
// reads standard error back. That goes to a file and not a pipe, so the parent can wait first
// without the child blocking on a full pipe. stateDir says only where stderr.txt goes, and each
// run overwrites it.
S_PROCESS_RUN RunProgram(const std::vector<std::string>& args, EOutput output,
                         const std::filesystem::path& stateDir) {
    const std::filesystem::path errFile = stateDir / "stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        ::close(err);
        // With /dev/null as input, a question from the program meets end of file and does not wait
        // for a terminal.
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        // Descriptor 1 is closed last. Had it been free earlier, one of the opens above would have
        // received it, as open returns the lowest free number.
        if (output == EOutput::Closed) {
            ::close(STDOUT_FILENO);
        } else {
            const int out =
                ::open(output == EOutput::DevFull ? "/dev/full" : "/dev/null", O_WRONLY);
            ::dup2(out, STDOUT_FILENO);
        }
        std::vector<char*> argv;
        std::string program = HALVERN_DRIVE_PROGRAM;
        argv.push_back(program.data());
        // execv wants writable char pointers, so the arguments are copied. The vector must not
        // grow once argv points into its strings.
        std::vector<std::string> copies = args;
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        // The list must end with a null pointer. If execv returns, it has failed, and _exit leaves
        // without running the test program's own exit handlers in the child.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    S_PROCESS_RUN run;
    int status = 0;
    // The check of pid matters after a failed fork: waitpid(-1) would wait for any child of the
    // test process.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    std::ifstream file(errFile);
    run.err.assign(std::istreambuf_iterator<char>(file), {});
    return run;
}

TEST_F(CliHostileTest, OutputThatCannotBeWrittenFailsTheCommand) {
    struct S_CASE {
        std::vector<std::string> args;
        EOutput output;
        int status;
        const char* reason;
    };
    // The first case shows that the same command succeeds with a writable output. A null reason
    // means that no output error is looked for.
    const S_CASE cases[] = {
        {{"--emulate", "list"}, EOutput::DevNull, 0, nullptr},
        {{"--emulate", "list"}, EOutput::DevFull, 1, "No space left on device"},
        {{"--emulate", "--json", "status"}, EOutput::DevFull, 1, "No space left on device"},
        {{"--help"}, EOutput::DevFull, 1, "No space left on device"},
        {{"--emulate", "list"}, EOutput::Closed, 1, "standard output is closed"},
        {{"--emulate", "set", "led-off", "on", "--save"},
         EOutput::Closed,
         1,
         "standard output is closed"},
        {{"list", "--bogus"}, EOutput::DevFull, 2, nullptr},  // the usage error stays
    };
    for (const S_CASE& item : cases) {
        SCOPED_TRACE(::testing::PrintToString(item.args));
        const S_PROCESS_RUN run = RunProgram(item.args, item.output, m_stateDir);
        EXPECT_EQ(run.status, item.status) << run.err;
        if (item.reason != nullptr) {
            EXPECT_NE(run.err.find("halvern-drive: cannot write the output (" +
                                   std::string(item.reason) + ")"),
                      std::string::npos)
                << run.err;
        }
    }
    // With standard output closed, no file the program opened took its place.
    const std::filesystem::path file = m_stateDir / "halvern-drive" / "drive-D.json";
    // The set case above ended with 1 for its output and yet had saved. Without this check a
    // missing file would read as empty and pass the loop below.
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    // A file opened while descriptor 1 is free would receive that number, and the line "led-off:
    // on" would land in it.
    for (const std::filesystem::path& path : {file, file.parent_path() / "drive-D.json.lock"}) {
        std::ifstream saved(path);
        const std::string text(std::istreambuf_iterator<char>(saved), {});
        EXPECT_EQ(text.find("led-off"), std::string::npos) << path << ": " << text;
    }
}

}  // namespace

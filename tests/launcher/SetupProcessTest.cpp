// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built setup program from a scratch medium (its own copy of setup, stand-in
// installers, and on PATH stand-ins for the desktop's dialog programs) and checks its output,
// the installer it starts, the dialog it asks in and its exit code.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJapaneseText =
    "VKD-M07KWA, VKD-M07KWE, VKD-M07RNA, VKD-M07R-Q\n"
    "VKD-M09KWA, VKD-M09KWE, VKD-M09RNA, VKD-M09R-Q\n"
    "上記機種のドライブユーティリティをインストール\n"
    "されている場合はアンインストール後、本インストーラーを\n"
    "実行してください。\n"
    "インストールを続けますか？";
constexpr std::string_view kEnglishText =
    "VKD-M07KWA, VKD-M07KWE, VKD-M07RNA, VKD-M07R-Q\n"
    "VKD-M09KWA, VKD-M09KWE, VKD-M09RNA, VKD-M09R-Q\n"
    "If the drive utility of the above model is installed,\n"
    "please run this installer after uninstalling the drive utility. Do you continue "
    "installation?";
constexpr std::string_view kStartupFailure = "致命的なエラー: MFC の初期化ができませんでした。\n";
constexpr std::string_view kNoOwnerWindow = "Window handle is NULL\n";
// Written by a stand-in installer into its working directory: its folder and argument count.
constexpr const char* kMarkerFile = "installer-ran";
// Every process a test runs is killed after this long, and the test fails.
constexpr std::chrono::seconds kDeadline{30};

struct S_RUN_RESULT {
    int nExitCode = -1;
    std::string output;
    std::string errors;
    // Descendants of setup that were still unreaped when it ended (an installer not waited for).
    int nOrphans = 0;
};

// Runs argv in workDir with exactly the environment given; input std::nullopt closes its
// standard input. The process gets a group of its own, killed whole at the deadline.
// Pointers to the words, then a null pointer, as execve takes them.
std::vector<char*> NullTerminated(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Reads standard output and standard error into result until both end, or kills the process
// group pid at the deadline: true then.
bool ReadOutput(int out, int err, pid_t pid, S_RUN_RESULT& result) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    std::vector<pollfd> open = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    while (!open.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(-pid, SIGKILL);
            return true;
        }
        if (poll(open.data(), open.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) {
            return false;
        }
        for (auto it = open.begin(); it != open.end();) {
            if (it->revents == 0) {
                ++it;
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(it->fd, buffer, sizeof buffer);
            if (n > 0) {
                (it->fd == out ? result.output : result.errors)
                    .append(buffer, static_cast<std::size_t>(n));
                it->revents = 0;
                ++it;
            } else if (n < 0 && errno == EINTR) {
                ++it;
            } else {
                it = open.erase(it);
            }
        }
    }
    return false;
}

S_RUN_RESULT RunProcess(const std::vector<std::string>& command, const fs::path& workDir,
                        const std::vector<std::string>& environment,
                        const std::optional<std::string>& input) {
    std::vector<std::string> variables = environment;
    std::vector<char*> envp = NullTerminated(variables);
    std::vector<std::string> words = command;
    std::vector<char*> argv = NullTerminated(words);
    const std::string directory = workDir.string();

    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || (input && pipe(inPipe) != 0)) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        if (input) {
            dup2(inPipe[0], STDIN_FILENO);
            close(inPipe[0]);
            close(inPipe[1]);
        } else {
            close(STDIN_FILENO);
        }
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
            close(fd);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (input) {
        close(inPipe[0]);
        // The answers are far below the pipe's capacity, so this cannot block.
        if (!input->empty() && write(inPipe[1], input->data(), input->size()) < 0) {
            ADD_FAILURE() << "write to " << command[0] << " failed";
        }
        close(inPipe[1]);
    }
    S_RUN_RESULT result;
    const bool bKilled = ReadOutput(outPipe[0], errPipe[0], pid, result);
    close(outPipe[0]);
    close(errPipe[0]);
    int nStatus = 0;
    if (pid < 0 || waitpid(pid, &nStatus, 0) != pid) {
        ADD_FAILURE() << "could not run " << command[0];
        return result;
    }
    EXPECT_FALSE(bKilled) << command[0] << " did not end within the deadline";
    result.nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 1000 + WTERMSIG(nStatus);
    // As subreaper this process inherits whatever setup left running; reap and count it.
    if (bKilled) {
        kill(-pid, SIGKILL);
    }
    while (waitpid(-1, &nStatus, 0) > 0) {
        ++result.nOrphans;
    }
    return result;
}

std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteScript(const fs::path& path, const std::string& body, bool bExecutable = true) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(
        path, bExecutable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// The Qt message box module to lay beside setup.
enum class Module { Absent, Unloadable, Built };

// A scratch installation medium, removed afterwards: root/setup (a copy of the built program),
// root/packages/setup-qt.so as asked, root/bin for stand-ins (the only folder on PATH).
class CScratchMedium {
public:
    explicit CScratchMedium(Module module = Module::Absent) {
        std::string pattern = (fs::temp_directory_path() / "halvern-setup-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        m_path = pattern;
        fs::create_directories(Root() / "packages");
        fs::copy_file(SETUP_BINARY, Root() / "setup");
        fs::create_directories(Bin());
        switch (module) {
            case Module::Absent:
                break;
            case Module::Unloadable:
                std::ofstream(Root() / "packages/setup-qt.so") << "not a shared object\n";
                break;
            case Module::Built:
#ifdef SETUP_QT_MODULE
                fs::copy_file(SETUP_QT_MODULE, Root() / "packages/setup-qt.so");
#endif
                break;
        }
    }
    ~CScratchMedium() {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    CScratchMedium(const CScratchMedium&) = delete;
    CScratchMedium& operator=(const CScratchMedium&) = delete;

    bool IsReady() const {
        return !m_path.empty();
    }
    fs::path Root() const {
        return m_path / "medium";
    }
    fs::path Bin() const {
        return m_path / "bin";
    }
    fs::path Scratch() const {
        return m_path;
    }

    // folder/setup.exe, a shell script that leaves the marker file and exits with nExit.
    void WriteInstaller(const std::string& folder, int nExit, bool bExecutable = true) const {
        WriteScript(Root() / folder / "setup.exe",
                    "printf '%s %s\\n' " + folder + " \"$#\" > " + kMarkerFile + "\nexit " +
                        std::to_string(nExit) + "\n",
                    bExecutable);
    }

    // A stand-in for the dialog program name: it records its arguments (each ended by a NUL)
    // and exits with nExit.
    void WriteDialogProgram(const std::string& name, int nExit) const {
        WriteScript(Bin() / name, "for a; do printf '%s\\0' \"$a\"; done > '" + Scratch().string() +
                                      "/" + name + ".args'\nexit " + std::to_string(nExit) + "\n");
    }

    // The arguments the stand-in name was called with; nothing when it was not called.
    std::optional<std::vector<std::string>> DialogArguments(const std::string& name) const {
        const std::optional<std::string> text = ReadFile(Scratch() / (name + ".args"));
        if (!text) {
            return std::nullopt;
        }
        std::vector<std::string> arguments;
        for (std::size_t start = 0; start < text->size();) {
            const std::size_t end = text->find('\0', start);
            arguments.push_back(text->substr(start, end - start));
            start = end == std::string::npos ? text->size() : end + 1;
        }
        return arguments;
    }

    std::optional<std::string> Marker(const fs::path& folder) const {
        return ReadFile(folder / kMarkerFile);
    }

    // Runs root/setup in workDir (the medium's root by default); PATH holds only bin/.
    S_RUN_RESULT Run(const std::vector<std::string>& environment,
                     const std::optional<std::string>& input,
                     const std::optional<fs::path>& workDir = std::nullopt) const {
        std::vector<std::string> variables = environment;
        variables.push_back("PATH=" + Bin().string());
        return RunProcess({(Root() / "setup").string()}, workDir.value_or(Root()), variables,
                          input);
    }

private:
    fs::path m_path;
};

enum class Installers { Both, EnglishOnly, None, NotExecutable };
enum class Shown { Japanese, English, NoOwnerWindow };

// A case names what differs from a run on the terminal that answers yes with both installers.
struct S_SETUP_CASE {
    const char* name;
    std::vector<std::string> environment;
    std::optional<std::string> input = "y\n";  // std::nullopt: standard input closed
    Installers installers = Installers::Both;
    int nInstallerExit = 0;
    Shown shown = Shown::English;
    bool bStartupFailure = false;          // the class-library failure text comes first
    const char* expectedMarker = nullptr;  // nullptr: no installer ran
    int nExpectedExit = 0;
};

// A platform name that no Qt plugin answers, so the application cannot start.
const std::string kBrokenPlatform = "QT_QPA_PLATFORM=halvern-no-such-platform";

const S_SETUP_CASE kCases[] = {
    // The locale picks the text and the installer.
    {.name = "JapaneseLang",
     .environment = {"LANG=ja_JP.UTF-8"},
     .shown = Shown::Japanese,
     .expectedMarker = "Jpn 0\n"},
    {.name = "BareJa",
     .environment = {"LANG=ja"},
     .shown = Shown::Japanese,
     .expectedMarker = "Jpn 0\n"},
    {.name = "LcAllWins",
     .environment = {"LC_ALL=ja_JP.eucJP", "LANG=en_US.UTF-8"},
     .shown = Shown::Japanese,
     .expectedMarker = "Jpn 0\n"},
    {.name = "LcAllEnglishWins",
     .environment = {"LC_ALL=en_US.UTF-8", "LC_MESSAGES=ja_JP.UTF-8", "LANG=ja_JP.UTF-8"},
     .expectedMarker = "Eng 0\n"},
    {.name = "LcMessagesBeforeLang",
     .environment = {"LC_MESSAGES=ja_JP.UTF-8", "LANG=en_US.UTF-8"},
     .shown = Shown::Japanese,
     .expectedMarker = "Jpn 0\n"},
    {.name = "EmptyLcAllSkipped",
     .environment = {"LC_ALL=", "LANG=ja_JP.UTF-8"},
     .shown = Shown::Japanese,
     .expectedMarker = "Jpn 0\n"},
    {.name = "Chinese", .environment = {"LANG=zh_CN.UTF-8"}, .expectedMarker = "Eng 0\n"},
    {.name = "LanguageMustBeExactlyJa",
     .environment = {"LANG=jam_JM"},
     .expectedMarker = "Eng 0\n"},
    {.name = "NoLocaleSet", .environment = {}, .expectedMarker = "Eng 0\n"},
    // Only the language counts, not the territory.
    {.name = "EnglishInJapan", .environment = {"LANG=en_JP.UTF-8"}, .expectedMarker = "Eng 0\n"},
    {.name = "JapaneseElsewhere",
     .environment = {"LANG=ja_US.UTF-8"},
     .shown = Shown::Japanese,
     .expectedMarker = "Jpn 0\n"},
    // The answer.
    {.name = "UpperCaseYes", .environment = {}, .input = "Yes\n", .expectedMarker = "Eng 0\n"},
    {.name = "AnswerNo", .environment = {}, .input = "n\n", .nExpectedExit = 1},
    {.name = "EndOfInput", .environment = {}, .input = "", .nExpectedExit = 1},
    {.name = "LeadingSpaceIsNo", .environment = {}, .input = " y\n", .nExpectedExit = 1},
    {.name = "OnlyFirstLineCounts", .environment = {}, .input = "x\ny\n", .nExpectedExit = 1},
    // Starting the installer.
    {.name = "NoInstallers", .environment = {}, .installers = Installers::None, .nExpectedExit = 1},
    {.name = "NoFallbackToEnglish",
     .environment = {"LANG=ja_JP.UTF-8"},
     .installers = Installers::EnglishOnly,
     .shown = Shown::Japanese,
     .nExpectedExit = 1},
    {.name = "InstallerNotExecutable",
     .environment = {},
     .installers = Installers::NotExecutable,
     .nExpectedExit = 1},
    {.name = "InstallerExitCodeDropped",
     .environment = {},
     .nInstallerExit = 5,
     .expectedMarker = "Eng 0\n"},
    // Display choice and start-up failure.
    {.name = "HeadlessPlatformUsesTerminal",
     .environment = {"QT_QPA_PLATFORM=offscreen", "DISPLAY=:0"},
     .expectedMarker = "Eng 0\n"},
    {.name = "NoGuiSwitchSkipsDisplay",
     .environment = {kBrokenPlatform, "HALVERN_SETUP_NO_GUI=1"},
     .expectedMarker = "Eng 0\n"},
    // Neither display nor standard input.
    {.name = "NoOwnerWindow",
     .environment = {"LANG=ja_JP.UTF-8"},
     .input = std::nullopt,
     .shown = Shown::NoOwnerWindow,
     .nExpectedExit = 255},
#ifdef SETUP_QT_MODULE
    // Qt loads but cannot start on the display: remembered, and asked on the terminal.
    {.name = "StartupFailureRemembered",
     .environment = {kBrokenPlatform},
     .nInstallerExit = 5,
     .bStartupFailure = true,
     .expectedMarker = "Eng 0\n",
     .nExpectedExit = 1},
    // Only HALVERN_SETUP_NO_GUI=1 keeps the display out: 0 tries it (and fails here).
    {.name = "NoGuiZeroStillTriesTheDisplay",
     .environment = {kBrokenPlatform, "HALVERN_SETUP_NO_GUI=0"},
     .bStartupFailure = true,
     .expectedMarker = "Eng 0\n",
     .nExpectedExit = 1},
    {.name = "NoOwnerWindowAfterStartupFailure",
     .environment = {kBrokenPlatform},
     .input = std::nullopt,
     .shown = Shown::NoOwnerWindow,
     .bStartupFailure = true,
     .nExpectedExit = 255},
#endif
};

void PrintTo(const S_SETUP_CASE& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SetupProcessTest : public testing::TestWithParam<S_SETUP_CASE> {};

TEST_P(SetupProcessTest, ShowsWarningStartsInstallerAndEnds) {
    const S_SETUP_CASE& testCase = GetParam();
    // The built module, and stand-ins for the desktop's programs that must not be asked: a
    // display that Qt cannot start on is not tried again with them.
    CScratchMedium medium(Module::Built);
    ASSERT_TRUE(medium.IsReady());
    medium.WriteDialogProgram("zenity", 0);
    medium.WriteDialogProgram("kdialog", 0);
    switch (testCase.installers) {
        case Installers::Both:
            medium.WriteInstaller("Jpn", testCase.nInstallerExit);
            medium.WriteInstaller("Eng", testCase.nInstallerExit);
            break;
        case Installers::EnglishOnly:
            medium.WriteInstaller("Eng", testCase.nInstallerExit);
            break;
        case Installers::NotExecutable:
            medium.WriteInstaller("Eng", testCase.nInstallerExit, false);
            break;
        case Installers::None:
            break;
    }

    const S_RUN_RESULT result = medium.Run(testCase.environment, testCase.input);

    EXPECT_EQ(result.nExitCode, testCase.nExpectedExit);
    const std::string prefix = testCase.bStartupFailure ? std::string(kStartupFailure) : "";
    switch (testCase.shown) {
        case Shown::NoOwnerWindow:
            EXPECT_EQ(result.output, prefix + std::string(kNoOwnerWindow));
            break;
        case Shown::Japanese:
            EXPECT_THAT(result.output, testing::StartsWith(prefix + std::string(kJapaneseText)));
            break;
        case Shown::English:
            EXPECT_THAT(result.output, testing::StartsWith(prefix + std::string(kEnglishText)));
            break;
    }
    EXPECT_EQ(result.output.find('\r'), std::string::npos);
    EXPECT_EQ(result.nOrphans, 0) << "setup ended before its installer";
    EXPECT_FALSE(medium.DialogArguments("zenity").has_value());
    EXPECT_FALSE(medium.DialogArguments("kdialog").has_value());
    const std::optional<std::string> marker = medium.Marker(medium.Root());
    if (testCase.expectedMarker == nullptr) {
        EXPECT_FALSE(marker.has_value()) << *marker;
    } else {
        EXPECT_EQ(marker.value_or("<none>"), testCase.expectedMarker);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupProcessTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<S_SETUP_CASE>& info) {
                             return std::string(info.param.name);
                         });

// Where Qt cannot be loaded, a display is asked on with zenity, else kdialog, else the
// terminal. Each stand-in exits with the status given (-1: not installed).
struct S_DESKTOP_CASE {
    const char* name;
    Module module = Module::Absent;
    std::vector<std::string> environment = {"DISPLAY=:0"};
    int nZenityExit = -1;
    int nKdialogExit = -1;
    std::optional<std::string> input = std::nullopt;
    const char* asked = nullptr;  // the stand-in that must have asked; nullptr: the terminal
    bool bInstallerRan = false;
    int nExpectedExit = 0;
};

const S_DESKTOP_CASE kDesktopCases[] = {
    {.name = "ZenityYes", .nZenityExit = 0, .asked = "zenity", .bInstallerRan = true},
    {.name = "ZenityNo", .nZenityExit = 1, .asked = "zenity", .nExpectedExit = 1},
    {.name = "ZenityOnWayland",
     .environment = {"WAYLAND_DISPLAY=wayland-0"},
     .nZenityExit = 0,
     .asked = "zenity",
     .bInstallerRan = true},
    {.name = "ZenityBeforeKdialog",
     .nZenityExit = 0,
     .nKdialogExit = 1,
     .asked = "zenity",
     .bInstallerRan = true},
    {.name = "UnloadableModule",
     .module = Module::Unloadable,
     .nZenityExit = 0,
     .asked = "zenity",
     .bInstallerRan = true},
    {.name = "KdialogYes", .nKdialogExit = 0, .asked = "kdialog", .bInstallerRan = true},
    {.name = "KdialogNo", .nKdialogExit = 1, .asked = "kdialog", .nExpectedExit = 1},
    // A tool that fails on its own (not Yes, not No) hands the question on.
    {.name = "ZenityFailsThenKdialog",
     .nZenityExit = 255,
     .nKdialogExit = 0,
     .asked = "kdialog",
     .bInstallerRan = true},
    {.name = "ToolsFailThenTerminal",
     .nZenityExit = 255,
     .nKdialogExit = 126,
     .input = "y\n",
     .bInstallerRan = true},
    {.name = "NoToolTerminal", .input = "y\n", .bInstallerRan = true},
    {.name = "NoToolNoInput", .nExpectedExit = 255},
    // No display asked for: the tools are not tried.
    {.name = "NoDisplayTerminal",
     .environment = {},
     .nZenityExit = 0,
     .input = "n\n",
     .nExpectedExit = 1},
};

void PrintTo(const S_DESKTOP_CASE& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SetupDesktopTest : public testing::TestWithParam<S_DESKTOP_CASE> {};

TEST_P(SetupDesktopTest, AsksWithTheFirstToolThatAnswers) {
    const S_DESKTOP_CASE& testCase = GetParam();
    CScratchMedium medium(testCase.module);
    ASSERT_TRUE(medium.IsReady());
    medium.WriteInstaller("Eng", 0);
    medium.WriteInstaller("Jpn", 0);
    if (testCase.nZenityExit >= 0) {
        medium.WriteDialogProgram("zenity", testCase.nZenityExit);
    }
    if (testCase.nKdialogExit >= 0) {
        medium.WriteDialogProgram("kdialog", testCase.nKdialogExit);
    }

    const S_RUN_RESULT result = medium.Run(testCase.environment, testCase.input);

    EXPECT_EQ(result.nExitCode, testCase.nExpectedExit);
    EXPECT_EQ(medium.Marker(medium.Root()).has_value(), testCase.bInstallerRan);
    const bool bTerminalAsked = result.output.find("[y/N]") != std::string::npos;
    EXPECT_EQ(bTerminalAsked, testCase.asked == nullptr && testCase.input.has_value())
        << result.output;
    if (testCase.asked != nullptr) {
        EXPECT_TRUE(medium.DialogArguments(testCase.asked).has_value());
        const std::string other = std::string(testCase.asked) == "zenity" ? "kdialog" : "zenity";
        if (other == "kdialog") {
            EXPECT_FALSE(medium.DialogArguments(other).has_value()) << other << " asked too";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupDesktopTest, testing::ValuesIn(kDesktopCases),
                         [](const testing::TestParamInfo<S_DESKTOP_CASE>& info) {
                             return std::string(info.param.name);
                         });

// The tools get the box's caption, text, buttons and stop icon in the user's language.
TEST(SetupDesktopDialog, ZenityAndKdialogShowTheWarning) {
    using testing::Contains;
    using testing::ElementsAre;
    using testing::IsSupersetOf;
    for (const bool bJapanese : {false, true}) {
        SCOPED_TRACE(bJapanese ? "Japanese" : "English");
        const std::string locale = bJapanese ? "LANG=ja_JP.UTF-8" : "LANG=en_GB.UTF-8";
        const std::string text(bJapanese ? kJapaneseText : kEnglishText);
        {
            CScratchMedium medium;
            ASSERT_TRUE(medium.IsReady());
            medium.WriteDialogProgram("zenity", 1);
            medium.Run({"DISPLAY=:0", locale}, std::nullopt);
            const auto arguments = medium.DialogArguments("zenity");
            ASSERT_TRUE(arguments.has_value());
            EXPECT_THAT(
                *arguments,
                IsSupersetOf(
                    {std::string("--question"), std::string("--title=message"), "--text=" + text,
                     std::string("--icon-name=dialog-error"), std::string("--no-markup"),
                     std::string(bJapanese ? "--ok-label=はい(_Y)" : "--ok-label=_Yes"),
                     std::string(bJapanese ? "--cancel-label=いいえ(_N)" : "--cancel-label=_No")}));
        }
        {
            CScratchMedium medium;
            ASSERT_TRUE(medium.IsReady());
            medium.WriteDialogProgram("kdialog", 1);
            medium.Run({"DISPLAY=:0", locale}, std::nullopt);
            const auto arguments = medium.DialogArguments("kdialog");
            ASSERT_TRUE(arguments.has_value());
            ASSERT_GE(arguments->size(), 2u);
            EXPECT_THAT(*arguments, IsSupersetOf({std::string("--title"), std::string("message"),
                                                  std::string("--warningyesno")}));
            EXPECT_THAT(*arguments, Contains(bJapanese ? "はい(&Y)" : "&Yes"));
            EXPECT_THAT(*arguments, Contains(bJapanese ? "いいえ(&N)" : "&No"));
            // The text is the value of the box option, the last word.
            EXPECT_EQ((*arguments)[arguments->size() - 2], "--warningyesno");
            EXPECT_EQ(arguments->back(), text);
        }
    }
}

// The installer path is relative to the working directory: only the launcher's own folder
// (by device and inode, however it is reached) has its installers started.
TEST(SetupWorkingDirectory, StartsOnlyTheInstallersOfItsOwnFolder) {
    CScratchMedium medium;
    ASSERT_TRUE(medium.IsReady());
    medium.WriteInstaller("Eng", 0);
    medium.WriteInstaller("Jpn", 0);
    // Another folder that holds installers of its own.
    const fs::path other = medium.Scratch() / "other";
    WriteScript(other / "Eng/setup.exe", "printf 'other\\n' > installer-ran\n");
    WriteScript(other / "Jpn/setup.exe", "printf 'other\\n' > installer-ran\n");
    fs::create_directory_symlink(medium.Root(), medium.Scratch() / "link");

    for (const bool bJapanese : {false, true}) {
        SCOPED_TRACE(bJapanese ? "Japanese" : "English");
        const std::string locale = bJapanese ? "LANG=ja_JP.UTF-8" : "LANG=C";
        const S_RUN_RESULT elsewhere = medium.Run({locale}, "y\n", other);
        EXPECT_EQ(elsewhere.nExitCode, 1);
        EXPECT_FALSE(medium.Marker(other).has_value());
        EXPECT_FALSE(medium.Marker(medium.Root()).has_value());
        // One line, in the user's language, that says where to start it.
        EXPECT_EQ(std::count(elsewhere.errors.begin(), elsewhere.errors.end(), '\n'), 1)
            << elsewhere.errors;
        EXPECT_THAT(elsewhere.errors,
                    testing::HasSubstr(bJapanese ? "インストールメディアのルート" : "./setup"));

        // The same folder through a symbolic link is the launcher's own.
        const S_RUN_RESULT throughLink = medium.Run({locale}, "y\n", medium.Scratch() / "link");
        EXPECT_EQ(throughLink.nExitCode, 0) << throughLink.errors;
        EXPECT_EQ(medium.Marker(medium.Root()).value_or("<none>"),
                  bJapanese ? "Jpn 0\n" : "Eng 0\n");
        fs::remove(medium.Root() / kMarkerFile);
    }
}

// setup and setup-dialog start where Qt is not installed: neither needs a Qt library.
TEST(SetupLinking, NoQtLibraryIsNeeded) {
    for (const char* program : {SETUP_BINARY, SETUP_DIALOG_BINARY}) {
        SCOPED_TRACE(program);
        const S_RUN_RESULT result =
            RunProcess({"/usr/bin/readelf", "--dynamic", program}, fs::temp_directory_path(),
                       {"LC_ALL=C", "PATH=/usr/bin:/bin"}, std::nullopt);
        ASSERT_EQ(result.nExitCode, 0) << result.errors;
        EXPECT_THAT(result.output, testing::HasSubstr("(NEEDED)"));
        EXPECT_THAT(result.output, testing::Not(testing::HasSubstr("libQt")));
    }
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built setup program in a scratch working directory with stand-in installers and
// checks its output, the installer it starts and its exit code.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

struct S_RUN_RESULT {
    int nExitCode = -1;
    std::string output;
    // Descendants of setup that were still unreaped when it ended (an installer not waited for).
    int nOrphans = 0;
};

// A scratch working directory, removed afterwards.
class CScratchDirectory {
public:
    CScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "halvern-setup-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~CScratchDirectory() {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    CScratchDirectory(const CScratchDirectory&) = delete;
    CScratchDirectory& operator=(const CScratchDirectory&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Writes folder/setup.exe, a shell script that leaves the marker file and exits with nExit.
void WriteInstaller(const fs::path& root, const std::string& folder, int nExit, bool bExecutable) {
    fs::create_directories(root / folder);
    const fs::path script = root / folder / "setup.exe";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s %s\\n' " << folder << " \"$#\" > "
                          << kMarkerFile << "\nexit " << nExit << "\n";
    fs::permissions(script, bExecutable ? fs::perms::owner_all
                                        : fs::perms::owner_read | fs::perms::owner_write);
}

std::optional<std::string> ReadMarker(const fs::path& root) {
    std::ifstream in(root / kMarkerFile);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs setup in workDir with exactly the environment given; input std::nullopt closes its
// standard input. Standard error is dropped.
S_RUN_RESULT RunSetup(const fs::path& workDir, const std::vector<std::string>& environment,
                      const std::optional<std::string>& input) {
    std::vector<std::string> variables = environment;
    variables.emplace_back("PATH=/usr/bin:/bin");
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string program = SETUP_BINARY;
    std::vector<char*> argv = {program.data(), nullptr};
    const std::string directory = workDir.string();

    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    if (pipe(outPipe) != 0 || (input && pipe(inPipe) != 0)) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const int nullFd = open("/dev/null", O_WRONLY);
    const pid_t pid = fork();
    if (pid == 0) {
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
        dup2(nullFd, STDERR_FILENO);
        close(outPipe[0]);
        close(outPipe[1]);
        close(nullFd);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(nullFd);
    close(outPipe[1]);
    if (input) {
        close(inPipe[0]);
        // The answers are far below the pipe's capacity, so this cannot block.
        if (!input->empty() && write(inPipe[1], input->data(), input->size()) < 0) {
            ADD_FAILURE() << "write to setup failed";
        }
        close(inPipe[1]);
    }
    S_RUN_RESULT result;
    char buffer[4096];
    for (ssize_t n; (n = read(outPipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(outPipe[0]);
    int nStatus = 0;
    if (pid < 0 || waitpid(pid, &nStatus, 0) != pid) {
        ADD_FAILURE() << "could not run " << program;
        return result;
    }
    result.nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 1000 + WTERMSIG(nStatus);
    // As subreaper this process inherits whatever setup left running; reap and count it.
    while (waitpid(-1, &nStatus, 0) > 0) {
        ++result.nOrphans;
    }
    return result;
}

enum class Installers { Both, EnglishOnly, None, NotExecutable };
enum class Shown { Japanese, English, NoOwnerWindow };

// A case names what differs from a run that answers yes with both installers present.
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
    {.name = "StartupFailureRemembered",
     .environment = {kBrokenPlatform},
     .nInstallerExit = 5,
     .bStartupFailure = true,
     .expectedMarker = "Eng 0\n",
     .nExpectedExit = 1},
    {.name = "NoGuiSwitchSkipsDisplay",
     .environment = {kBrokenPlatform, "HALVERN_SETUP_NO_GUI=1"},
     .expectedMarker = "Eng 0\n"},
    // Neither display nor standard input.
    {.name = "NoOwnerWindow",
     .environment = {"LANG=ja_JP.UTF-8"},
     .input = std::nullopt,
     .shown = Shown::NoOwnerWindow,
     .nExpectedExit = 255},
    {.name = "NoOwnerWindowAfterStartupFailure",
     .environment = {kBrokenPlatform},
     .input = std::nullopt,
     .shown = Shown::NoOwnerWindow,
     .bStartupFailure = true,
     .nExpectedExit = 255},
};

void PrintTo(const S_SETUP_CASE& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SetupProcessTest : public testing::TestWithParam<S_SETUP_CASE> {};

TEST_P(SetupProcessTest, ShowsWarningStartsInstallerAndEnds) {
    const S_SETUP_CASE& testCase = GetParam();
    CScratchDirectory scratch;
    ASSERT_FALSE(scratch.Path().empty());
    switch (testCase.installers) {
        case Installers::Both:
            WriteInstaller(scratch.Path(), "Jpn", testCase.nInstallerExit, true);
            WriteInstaller(scratch.Path(), "Eng", testCase.nInstallerExit, true);
            break;
        case Installers::EnglishOnly:
            WriteInstaller(scratch.Path(), "Eng", testCase.nInstallerExit, true);
            break;
        case Installers::NotExecutable:
            WriteInstaller(scratch.Path(), "Eng", testCase.nInstallerExit, false);
            break;
        case Installers::None:
            break;
    }

    const S_RUN_RESULT result = RunSetup(scratch.Path(), testCase.environment, testCase.input);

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
    const std::optional<std::string> marker = ReadMarker(scratch.Path());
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

}  // namespace

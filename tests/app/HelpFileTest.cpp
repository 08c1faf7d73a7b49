// SPDX-License-Identifier: GPL-3.0-or-later
// The help file: which names are opened, where they are looked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/HelpFile.h"
#include "platform/ui/ShellOpen.h"

namespace {

namespace fs = std::filesystem;

// Checks how a help file name becomes an opened file. A name must first pass as a bare file name;
// it is then looked for in the current folder, the program's folder and the data folder, in that
// order, and the file found is handed to the viewer. An HTML manual in the data folder can stand
// in for a help file. The lookup tests build their own folder tree and replace the shell's open
// handler, so no real viewer is started.
TEST(HelpFileTest, OnlyBareHarmlessNamesAreSafe) {
    struct S_CASE {
        std::string name;
        bool safe;
    };
    // Spaces and a leading underscore are allowed. Refused are an empty name, slashes and
    // backslashes, control characters, a leading dash, which a program could take for an option,
    // and two dots in a row even inside a name.
    const std::vector<S_CASE> cases = {
        {"VKD-M07_English.chm", true},
        {"_Japanese.chm", true},
        {"HALVERN BD-RE  XYZ 1.00_English.chm", true},
        {"", false},
        {"..", false},
        {"a/../../etc/passwd", false},
        {"VKD..M07_English.chm", false},
        {"sub/VKD-M07_English.chm", false},
        {"C:\\VKD-M07_English.chm", false},
        {"-VKD_English.chm", false},
        {"--help_English.chm", false},
        {std::string("VKD\nM07_English.chm"), false},
        {std::string("VKD\x1b[0m_English.chm"), false},
    };
    for (const S_CASE& test : cases) {
        EXPECT_EQ(app::IsSafeHelpFileName(test.name), test.safe) << test.name;
    }
}

// Gives each test three empty folders, listed in the order in which they are to be searched.
class HelpLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so the tests of this fixture do not meet in one
        // folder.
        m_root =
            fs::temp_directory_path() /
            ("halvern-help-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left files that would change what is found.
        fs::remove_all(m_root);
        for (const char* folder : {"current", "program", "data"}) {
            fs::create_directories(m_root / folder);
        }
        m_folders = {m_root / "current", m_root / "program", m_root / "data"};
    }
    void TearDown() override {
        // A handler set by a test may refer to that test's local variables, so it must not outlive
        // the test.
        ui::SetShellOpenHandler(nullptr);
        fs::remove_all(m_root);
    }
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // return. Its folder must exist already.
    void Touch(const fs::path& path) { std::ofstream(path) << "help"; }

    fs::path m_root;
    std::vector<fs::path> m_folders;
};

// The files are added from the last folder to the first, so each new one has to win over those
// already there.
TEST_F(HelpLookupTest, TheFirstFolderHoldingTheFileWins) {
    const std::string name = "VKD-M07_English.chm";
    EXPECT_FALSE(app::FindHelpFile(name, m_folders));

    Touch(m_root / "data" / name);
    EXPECT_EQ(app::FindHelpFile(name, m_folders), m_root / "data" / name);
    Touch(m_root / "program" / name);
    EXPECT_EQ(app::FindHelpFile(name, m_folders), m_root / "program" / name);
    Touch(m_root / "current" / name);
    EXPECT_EQ(app::FindHelpFile(name, m_folders), m_root / "current" / name);

    // A folder of that name is not a help file.
    fs::create_directories(m_root / "current" / "VKD-M09_English.chm");
    // The folder of this name in "current" comes first in the search, yet the file in "data" must
    // be found.
    Touch(m_root / "data" / "VKD-M09_English.chm");
    EXPECT_EQ(app::FindHelpFile("VKD-M09_English.chm", m_folders),
              m_root / "data" / "VKD-M09_English.chm");
}

// Both files exist where the names lead, "../secret.chm" as seen from any of the three folders, so
// it is the name that is refused and not a missing file.
TEST_F(HelpLookupTest, UnsafeNamesAreNeverLookedUp) {
    Touch(m_root / "secret.chm");
    EXPECT_FALSE(app::FindHelpFile("../secret.chm", m_folders));
    Touch(m_root / "current" / "-x.chm");
    EXPECT_FALSE(app::FindHelpFile("-x.chm", m_folders));
}

TEST_F(HelpLookupTest, OpenHelpFileHandsTheFoundFileToTheViewer) {
    std::vector<std::string> opened;
    ui::SetShellOpenHandler([&opened](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    const fs::path previous = fs::current_path();
    // OpenHelpFile takes no list of folders, so the test makes its own folder the current one,
    // which is searched first.
    fs::current_path(m_root / "current");
    Touch(m_root / "current" / "VKD-M07_Japanese.chm");
    const app::S_HELP_OPEN found = app::OpenHelpFile("VKD-M07_Japanese.chm");
    const app::S_HELP_OPEN missing = app::OpenHelpFile("VKD-M09_Japanese.chm");
    // Replaces the recording handler with one that fails, so the third call finds the file but
    // adds nothing to opened.
    ui::SetShellOpenHandler([](const std::string&) { return false; });
    const app::S_HELP_OPEN noViewer = app::OpenHelpFile("VKD-M07_Japanese.chm");
    // Restored before the checks, since a failed ASSERT leaves the test early and TearDown deletes
    // this folder.
    fs::current_path(previous);

    EXPECT_EQ(found.result, app::HelpOpenResult::Opened);
    EXPECT_EQ(missing.result, app::HelpOpenResult::NotFound);
    EXPECT_EQ(noViewer.result, app::HelpOpenResult::NoViewer);
    // Compares the files themselves, because the same file may be spelled with a different path.
    EXPECT_TRUE(fs::equivalent(noViewer.file, m_root / "current" / "VKD-M07_Japanese.chm"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(fs::equivalent(opened[0], m_root / "current" / "VKD-M07_Japanese.chm"));
}

// The manual's folder is the help file's name without ".chm": "VKD-M07_English.chm" leads to
// help/VKD-M07_English/index.html.
TEST_F(HelpLookupTest, TheManualStandsInForTheHelpFileOfItsFamilyAndLanguage) {
    const fs::path data = m_root / "data";
    for (const char* folder : {"VKD-M07_English", "VKD-M07_Japanese"}) {
        fs::create_directories(data / "help" / folder);
        Touch(data / "help" / folder / "index.html");
    }
    EXPECT_EQ(app::FindHelpManual("VKD-M07_English.chm", data),
              data / "help" / "VKD-M07_English" / "index.html");
    EXPECT_EQ(app::FindHelpManual("VKD-M07_Japanese.chm", data),
              data / "help" / "VKD-M07_Japanese" / "index.html");
    // Another family has no manual here; a name of the wrong kind or an unsafe one none at all.
    fs::create_directories(data / "help" / "VKD-M09_English" / "index.html");
    // For VKD-M09 index.html is a folder, which does not count as a manual.
    // "../help/VKD-M07_English.chm" would lead back to a manual that exists, so only the check of
    // the name can refuse it.
    for (const char* name : {"VKD-M09_English.chm", "VKD-M07_English", "VKD-M07_English.html",
                             ".chm", "../help/VKD-M07_English.chm", "-VKD-M07_English.chm"}) {
        EXPECT_FALSE(app::FindHelpManual(name, data)) << name;
    }
}

TEST(HelpFoldersTest, TheDataFolderIsFoundFromTheProgramsFolder) {
    // The installed layout bin/ beside share/: wherever the tree is put.
    EXPECT_EQ(app::DataFolderOf("/usr/bin"), fs::path("/usr/share/halvern-drive"));
    // The last part of the path is replaced: /opt/moved/bin gives /opt/moved and then
    // share/halvern-drive below it.
    EXPECT_EQ(app::DataFolderOf("/opt/moved/bin"), fs::path("/opt/moved/share/halvern-drive"));
}

TEST(HelpFoldersTest, CurrentThenProgramThenData) {
    const std::vector<fs::path> folders = app::HelpSearchFolders();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], fs::current_path());
    // The link names the running test program, so its folder is the program's folder here.
    EXPECT_EQ(folders[1], fs::read_symlink("/proc/self/exe").parent_path());
    EXPECT_EQ(folders[2], app::DataFolderOf(folders[1]));
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Saves of the drive's settings file against a hostile file system and other runs: failures
// that are told, stale temporary files, two processes saving at once, files that are not ours,
// and two drives naming one file in different ways.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "EmulatorTestSupport.h"
#include "emulator/EmulatedDrive.h"
#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"
#include "emulator/SavedSettingsFile.h"
#include "tests/support/StoppedLockHolder.h"

namespace {

using namespace emu_test;

constexpr std::size_t kLedOff = 24;
constexpr std::size_t kPeakPowerReducer = 17;
constexpr std::size_t kSmoothTray = 20;

class SavedSettingsFileTest : public CDriveFixture {
protected:
    CTempFolder m_folder;
    std::filesystem::path m_file = m_folder.Path() / "drive-D.json";

    emu::S_EMULATED_DRIVE_PROFILE FileProfile(const std::filesystem::path& file) {
        emu::S_EMULATED_DRIVE_PROFILE profile = MakeProfile(emu::ETimingMode::Instant);
        profile.savedSettingsFile = file.string();
        return profile;
    }
};

TEST_F(SavedSettingsFileTest, FailedSavesNameThePathAndTheReason) {
    WriteFile(m_folder.Path() / "plain-file", "x");
    std::filesystem::create_directory(m_file);
    struct S_CASE {
        std::filesystem::path file;
        std::string reason;
    };
    const S_CASE cases[] = {
        {m_file, "folder"},                                                  // a folder there
        {m_folder.Path() / "plain-file" / "drive.json", "Not a directory"},  // folder is a file
    };
    for (const S_CASE& item : cases) {
        SCOPED_TRACE(item.file.string());
        Start(FileProfile(item.file));
        SendPage({0x0C, 0, 1, 1});
        const std::vector<emu::S_SAVE_FAILURE> failures = Drive().TakeSaveFailures();
        ASSERT_EQ(failures.size(), 1u);
        const std::string& message = failures[0].message;
        EXPECT_NE(message.find(item.file.string()), std::string::npos) << message;
        EXPECT_NE(message.find(item.reason), std::string::npos) << message;
        EXPECT_FALSE(failures[0].busy.has_value());
        EXPECT_TRUE(Drive().TakeSaveFailures().empty());  // each failure is told once
    }
}

TEST_F(SavedSettingsFileTest, BackendTellsItsListenerAboutFailedSaves) {
    std::filesystem::create_directory(m_file);
    emu::S_EMULATOR_PROFILE profile;
    profile.drives.push_back(FileProfile(m_file));
    const auto backend = emu::CreateEmulatorBackend(profile);
    backend->Drive('D')->ClearPendingAttention();
    int calls = 0;
    backend->SetSaveFailureListener([&] { ++calls; });
    const platform::DeviceHandle handle = backend->Open('D');
    std::vector<std::uint8_t> zeros(256, 0);
    std::vector<std::uint8_t> page = Page({0x0C, 0, 1, 1});
    ASSERT_TRUE(
        backend->Execute(handle, kWritePage, platform::SCSI_IOCTL_DATA_OUT, zeros).IsGood());
    EXPECT_EQ(calls, 0);
    // The drive keeps the setting for the run; the command itself ends well.
    ASSERT_TRUE(backend->Execute(handle, kWritePage, platform::SCSI_IOCTL_DATA_OUT, page).IsGood());
    EXPECT_EQ(calls, 1);
    const std::vector<emu::S_SAVE_FAILURE> failures = backend->TakeSaveFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].letter, 'D');
    EXPECT_NE(failures[0].message.find(m_file.string()), std::string::npos);
    backend->Close(handle);
}

TEST_F(SavedSettingsFileTest, StaleTemporariesOfTheFileAreRemovedOnTheNextSave) {
    const std::vector<std::string> stale = {"drive-D.json.tmp-a1B2c3", "drive-D.json.tmp-XXXXXX"};
    const std::vector<std::string> kept = {"drive-E.json.tmp-a1B2c3", "drive-D.json.tmp-long-name",
                                           "notes.txt"};
    for (const std::string& name : stale) {
        WriteFile(m_folder.Path() / name, "{");
    }
    for (const std::string& name : kept) {
        WriteFile(m_folder.Path() / name, "{");
    }
    Start(FileProfile(m_file));
    SendPage({0x0C, 0, 1, 1});
    ASSERT_TRUE(Drive().LastSaveError().empty()) << Drive().LastSaveError();
    for (const std::string& name : stale) {
        EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / name)) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(m_folder.Path() / name)) << name;
    }
}

// Two processes start from the same file, then each saves a different setting: both survive.
TEST_F(SavedSettingsFileTest, TwoProcessesSavingAtOnceKeepBothChanges) {
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const auto child = [&](std::initializer_list<std::uint8_t> page) {
        // Reads the file at start, as a run of the program does, then waits for the word. A run
        // of its own, on real time: it waits for the other's lock as a run does.
        platform::SetClock(nullptr);
        emu::CEmulatedDrive drive(FileProfile(m_file));
        drive.ClearPendingAttention();
        char byte = 'r';
        if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) {
            ::_exit(3);
        }
        std::vector<std::uint8_t> zeros(256, 0);
        std::vector<std::uint8_t> data = Page(page);
        drive.Execute(kWritePage, platform::SCSI_IOCTL_DATA_OUT, zeros);
        drive.Execute(kWritePage, platform::SCSI_IOCTL_DATA_OUT, data);
        ::_exit(drive.LastSaveError().empty() ? 0 : 4);
    };
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        child({0x0C, 0, 1, 1});  // LED off, saved
    }
    const pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        child({0x0A, 0, 1, 1});  // Peak Power Reducer, saved
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const char words[2] = {'g', 'g'};
    ASSERT_EQ(::write(go[1], words, 2), 2);
    for (const pid_t pid : {first, second}) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (const int fd : {ready[0], ready[1], go[0], go[1]}) {
        ::close(fd);
    }
    const std::optional<emu::SettingsBlock> stored = emu::ReadSavedSettings(m_file.string());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)[kLedOff], 1);
    EXPECT_EQ((*stored)[kPeakPowerReducer], 1);
}

// The file's lock held by a stopped process: the save waits as long as it is told, says after
// a second who holds the lock, then fails as busy naming the holder. The next saves of the
// same change try once, without waiting again; once the holder is gone a save goes through.
TEST_F(SavedSettingsFileTest, ALockHeldByAStoppedProcessIsWaitedForThenBusy) {
    Start(FileProfile(m_file));
    auto holder = std::make_unique<testing_support::CStoppedLockHolder>(m_file.string() + ".lock");
    ASSERT_GT(holder->Pid(), 0);
    const pid_t pid = holder->Pid();
    std::vector<int> notices;
    const auto notice = [&](const std::optional<platform::S_LOCK_HOLDER>& who) {
        notices.push_back(who ? who->pid : -1);
    };
    Drive().SetSaveLockWait({std::chrono::seconds(3), std::chrono::seconds(1), notice});
    platform::Milliseconds start = m_clock.Now();
    SendPage({0x0C, 0, 1, 1});
    EXPECT_GE(m_clock.Now() - start, std::chrono::seconds(3));
    EXPECT_LT(m_clock.Now() - start, std::chrono::milliseconds(3100));
    EXPECT_EQ(notices, std::vector<int>{pid});
    std::vector<emu::S_SAVE_FAILURE> failures = Drive().TakeSaveFailures();
    ASSERT_EQ(failures.size(), 1u);
    ASSERT_TRUE(failures[0].busy && failures[0].busy->holder);
    EXPECT_EQ(failures[0].busy->holder->pid, pid);
    EXPECT_NE(failures[0].message.find(m_file.string() + ".lock is held by "), std::string::npos)
        << failures[0].message;
    EXPECT_NE(failures[0].message.find("(process " + std::to_string(pid) + ")"), std::string::npos)
        << failures[0].message;

    start = m_clock.Now();
    SendPage({0x0A, 0, 1, 1});
    EXPECT_LT(m_clock.Now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(notices.size(), 1u);
    failures = Drive().TakeSaveFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].busy.has_value());

    holder.reset();
    SendPage({0x0C, 0, 1, 1});
    EXPECT_TRUE(Drive().TakeSaveFailures().empty());
    const std::optional<emu::SettingsBlock> stored = emu::ReadSavedSettings(m_file.string());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)[kLedOff], 1);
    EXPECT_EQ((*stored)[kPeakPowerReducer], 1);
}

// Both sides of the notice: a wait of less than a second gives up without a word; a holder
// that goes after the notice lets the waiting save through.
TEST_F(SavedSettingsFileTest, TheNoticeComesAfterASecondOfWaiting) {
    std::vector<int> notices;
    {
        Start(FileProfile(m_file));
        testing_support::CStoppedLockHolder holder(m_file.string() + ".lock");
        ASSERT_GT(holder.Pid(), 0);
        Drive().SetSaveLockWait({std::chrono::milliseconds(900), std::chrono::seconds(1),
                                 [&](const auto&) { notices.push_back(1); }});
        SendPage({0x0C, 0, 1, 1});
        EXPECT_TRUE(notices.empty());
        ASSERT_EQ(Drive().TakeSaveFailures().size(), 1u);
    }
    Start(FileProfile(m_file));
    testing_support::CStoppedLockHolder holder(m_file.string() + ".lock");
    ASSERT_GT(holder.Pid(), 0);
    Drive().SetSaveLockWait({std::chrono::seconds(3), std::chrono::seconds(1), [&](const auto&) {
                                 notices.push_back(2);
                                 holder.Kill();
                             }});
    SendPage({0x0C, 0, 1, 1});
    EXPECT_EQ(notices, std::vector<int>{2});
    EXPECT_TRUE(Drive().TakeSaveFailures().empty());
}

// A lock path that is a symbolic link (here to a file that is not there: no loop) is named as
// one, and nothing is created where it points.
TEST_F(SavedSettingsFileTest, ALockPathThatIsALinkIsNamedAsOne) {
    const std::filesystem::path target = m_folder.Path() / "elsewhere";
    std::filesystem::create_symlink(target, m_file.string() + ".lock");
    Start(FileProfile(m_file));
    SendPage({0x0C, 0, 1, 1});
    const std::vector<emu::S_SAVE_FAILURE> failures = Drive().TakeSaveFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].message, "cannot save the settings to " + m_file.string() +
                                       ": cannot open the lock file " + m_file.string() +
                                       ".lock: is a symbolic link, which a lock is never taken "
                                       "through");
    EXPECT_FALSE(std::filesystem::exists(target));
}

// Two runs on one saved-settings file are two programs on one drive: what one saves reaches the
// other's saved and current settings (a real drive's write with the save flag changes both), and
// a save of either changes only its own bytes of the file; a change without the flag stays with
// the run that made it.
TEST_F(SavedSettingsFileTest, RunsOnOneFileShareWhatTheySave) {
    emu::CEmulatedDrive other(FileProfile(m_file));
    Start(FileProfile(m_file));
    other.ClearPendingAttention();
    SendPage({0x0B, 0, 0, 0});  // smooth tray loading off, not saved
    ASSERT_EQ(Settings()[kSmoothTray], 0);
    other.SetSettingsByte(kPeakPowerReducer, 1, true);
    other.SetSettingsByte(kLedOff, 1, false);  // the other run's unsaved change

    EXPECT_EQ(Settings()[kPeakPowerReducer], 1);  // read before the settings block is answered
    EXPECT_EQ(Settings()[kLedOff], 0);
    EXPECT_EQ(Settings()[kSmoothTray], 0);  // this run's unsaved change stays
    SendPage({0x0C, 0, 1, 1});
    const std::optional<emu::SettingsBlock> stored = emu::ReadSavedSettings(m_file.string());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)[kLedOff], 1);
    EXPECT_EQ((*stored)[kPeakPowerReducer], 1);
    EXPECT_EQ((*stored)[kSmoothTray], 1);  // never saved by either
    EXPECT_EQ(Drive().SavedSettings()[kPeakPowerReducer], 1);
}

TEST_F(SavedSettingsFileTest, FilesThatAreNotOursAreNeverReplaced) {
    const std::filesystem::path dotrc = m_folder.Path() / "dotrc";
    const std::vector<std::string> foreign = {"export PATH=$HOME/bin:$PATH\n", "",
                                              "{\"format\": \"other\"}", "[1, 2]"};
    for (const std::string& text : foreign) {
        SCOPED_TRACE(text);
        WriteFile(dotrc, text);
        EXPECT_FALSE(emu::SavedSettingsFileProblem(dotrc.string()).empty());
        Start(FileProfile(dotrc));
        SendPage({0x0C, 0, 1, 1});
        EXPECT_EQ(ReadFile(dotrc), text);
        const std::vector<emu::S_SAVE_FAILURE> failures = Drive().TakeSaveFailures();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].message.find("not a saved-settings file"), std::string::npos)
            << failures[0].message;
    }
    // A file of ours, even a damaged one, is replaced.
    Start(FileProfile(m_file));
    SendPage({0x0C, 0, 1, 1});
    std::string damaged = ReadFile(m_file);
    damaged[damaged.find("\"checksum\": ") + 12] = '9';
    WriteFile(m_file, damaged);
    EXPECT_EQ(emu::SavedSettingsFileProblem(m_file.string()), "");
    Start(FileProfile(m_file));
    SendPage({0x0A, 0, 1, 1});
    EXPECT_TRUE(Drive().LastSaveError().empty()) << Drive().LastSaveError();
    EXPECT_TRUE(emu::ReadSavedSettings(m_file.string()).has_value());
}

TEST(SavedSettingsProfile, ProfileNamingAFileThatIsNotOursIsRefused) {
    CTempFolder folder;
    std::filesystem::create_directory(folder.Path() / "profiles");
    WriteFile(folder.Path() / "dotrc", "alias ls='ls -F'\n");
    const std::string text = R"({"drives": [{"letter": "D", "savedSettingsFile": "../dotrc"}]})";
    const emu::S_PROFILE_LOAD loaded =
        emu::ParseProfile(text, "p.json", folder.Path() / "profiles");
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error.find("p.json: drives[0].savedSettingsFile: "), std::string::npos)
        << loaded.error;
    EXPECT_NE(loaded.error.find("not a saved-settings file"), std::string::npos) << loaded.error;
    EXPECT_EQ(ReadFile(folder.Path() / "dotrc"), "alias ls='ls -F'\n");
}

// Two drives may not keep their settings in one file, however the profile spells it.
TEST(SavedSettingsProfile, TwoDrivesNamingOneFileAreRefused) {
    CTempFolder folder;
    const std::filesystem::path state = folder.Path() / "state";
    const std::filesystem::path stateFolder = state / "halvern-drive";
    std::filesystem::create_directories(stateFolder);
    const char* previous = std::getenv("XDG_STATE_HOME");
    const std::string saved = previous != nullptr ? previous : "";
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the test's one thread reads the environment
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    std::string error;
    ASSERT_TRUE(emu::WriteSavedSettings((folder.Path() / "real.json").string(),
                                        emu::BuiltInProfile().drives[0].settings, error))
        << error;
    std::filesystem::create_hard_link(folder.Path() / "real.json", folder.Path() / "link.json");

    struct S_CASE {
        std::string first;
        std::string second;
        bool same;
    };
    const S_CASE cases[] = {
        {"state:s.json", (stateFolder / "s.json").string(), true},
        {"state:s.json", (stateFolder / ".." / "halvern-drive" / "s.json").string(), true},
        {"sub/../a.json", "a.json", true},
        {"link.json", "real.json", true},
        {"state:s.json", "state:t.json", false},
        {"a.json", "b.json", false},
    };
    for (const S_CASE& item : cases) {
        SCOPED_TRACE(item.first + " / " + item.second);
        const std::string text = R"({"drives": [{"letter": "D", "savedSettingsFile": ")" +
                                 item.first + R"("}, {"letter": "E", "savedSettingsFile": ")" +
                                 item.second + R"("}]})";
        const emu::S_PROFILE_LOAD loaded = emu::ParseProfile(text, "p.json", folder.Path());
        if (item.same) {
            ASSERT_FALSE(loaded);
            EXPECT_NE(loaded.error.find(
                          "p.json: drives[1].savedSettingsFile: the same file as drives[0]"),
                      std::string::npos)
                << loaded.error;
        } else {
            EXPECT_TRUE(loaded) << loaded.error;
        }
    }
    // NOLINTBEGIN(concurrency-mt-unsafe): the test's one thread reads the environment
    if (previous != nullptr) {
        ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
    // NOLINTEND(concurrency-mt-unsafe)
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The window's start-up and each of its pages, on both drives, recorded on the emulated pair
// and replayed from the capture: the same controls and the same commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "app/AppOptions.h"
#include "app/HalvernDriveUtilityApp.h"
#include "app/MemoryMainWindow.h"
#include "cdcheck/model/CdCheckResult.h"
#include "drive/ScsiDevice.h"
#include "emulator/ReplayBackend.h"
#include "platform/clock/Clock.h"
#include "platform/scsi/ScsiCapture.h"
#include "resources/dialogs/ControlIds.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Every control of a dialog as the user would see it.
void DumpControls(const ui::CMemoryDialogControls& controls, std::ostream& out) {
    // The order is that of the dialog's template, so two runs of the same window give texts that
    // can be compared as a whole.
    for (const resources::S_DIALOG_CONTROL& control : controls.GetTemplate().controls) {
        // Everything below is looked up by id, so a control without a positive id is left out.
        if (control.id <= 0) {
            continue;
        }
        const int id = control.id;
        out << id << (controls.IsShown(id) ? " shown" : " hidden")
            << (controls.IsEnabled(id) ? " enabled" : " disabled")
            << (controls.IsChecked(id) ? " checked" : "") << " \"" << controls.GetText(id)
            << "\" sel " << controls.GetSelection(id) << " pos " << controls.GetPosition(id);
        // A control without entries has a count of 0 and adds nothing here.
        for (int i = 0; i < controls.GetEntryCount(id); ++i) {
            out << " [" << controls.GetEntryText(id, i) << "]";
        }
        out << "\n";
    }
}

// What one run leaves behind: the text of all noted screens, and one line per command in the order
// sent. Two sessions are equal only if the order of the commands agrees too.
struct S_SESSION {
    std::string screens;
    std::vector<std::string> trace;
};

// Starts the window, shows every page of drive D, then of drive E, noting the controls of the
// window and of the page after each step and every command with its outcome.
S_SESSION RunWindow() {
    S_SESSION session;
    // The observer writes into the local session by reference, so it may stay installed only while
    // this function runs.
    platform::SetScsiObserver([&](const platform::ScsiAttempt& attempt) {
        std::string line = platform::DescribeCaptureCommand(attempt.letter, attempt.cdb,
                                                            attempt.direction, attempt.data);
        // In fixed-format sense data byte 2 holds the sense key and byte 12 the additional sense
        // code. All are written in decimal: a CHECK CONDITION for a missing medium (status 2, key
        // 2, code 0x3A) reads " -> 2/2/58".
        line += " -> " + std::to_string(attempt.outcome.scsiStatus) + "/" +
                std::to_string(attempt.outcome.sense[2]) + "/" +
                std::to_string(attempt.outcome.sense[12]);
        // For commands that read, the bytes that came back are added, so the traces also compare
        // the answers and not only what was asked.
        if (attempt.direction == platform::SCSI_IOCTL_DATA_IN) {
            for (const std::uint8_t byte : attempt.data) {
                line += ' ';
                line += std::to_string(byte);
            }
        }
        session.trace.push_back(line);
    });
    ui::CScriptedPrompt prompt;
    // The inner block destroys the window while the observer is still installed, so a command sent
    // on closing is traced as well.
    std::ostringstream screens;
    {
        app::CMemoryMainWindow window(prompt, platform::UiLanguage::English);
        window.Create();
        screens << "start-up\n";
        DumpControls(window.Controls(), screens);
        // Entry 0 is shown as start-up left it; only the later drives are chosen in the list.
        for (int drive = 0; drive < window.Controls().GetEntryCount(IDC_DRIVE_COMBO); ++drive) {
            if (drive > 0) {
                EXPECT_TRUE(window.Controls().Choose(IDC_DRIVE_COMBO, drive));
            }
            // The count is read from the tabs on each pass, after the drive was chosen, so a drive
            // with a different number of pages is walked through its own.
            for (int tab = 0; tab < window.Controls().GetEntryCount(IDC_PAGE_TABS); ++tab) {
                EXPECT_TRUE(window.Controls().Choose(IDC_PAGE_TABS, tab));
                screens << "drive " << drive << " tab " << tab << "\n";
                DumpControls(window.Controls(), screens);
                // A tab for which there is no page adds only the window's own controls.
                if (app::CMemoryMainPage* page = window.MemoryPage(tab)) {
                    DumpControls(page->Controls(), screens);
                }
            }
        }
    }
    // The inspection result outlives the window. Left as it is, it would carry over from the
    // recorded run into the replayed one and could change what that run shows.
    GetInspectionResult().Reset();
    // Must come before the return: a later command would otherwise be written into a session that
    // is gone.
    platform::SetScsiObserver(nullptr);
    session.screens = screens.str();
    return session;
}

TEST(CaptureReplayWindowTest, StartUpAndEveryPageReplayTheSame) {
    // Both runs stand on this one hand-driven clock, so real time passing does not make them
    // differ.
    platform::CManualClock clock;
    platform::CScopedClock scopedClock(clock);
    // The process id keeps test processes running side by side from sharing a capture file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("halvern-window-" + std::to_string(getpid()) + ".jsonl"))
                                 .string();
    S_SESSION recorded;
    {
        auto emulator = emu::CreateEmulatorBackend(emu::InstantBuiltInProfile());
        // Pending attention conditions are dropped before the recording starts, so the window's
        // first commands do not run into them.
        for (std::size_t i = 0; i < emulator->DriveCount(); ++i) {
            emulator->DriveAt(i).ClearPendingAttention();
        }
        platform::SetScsiBackend(emulator);
        // The recording ends with this block, before the capture is loaded from the same path
        // below.
        platform::CScsiRecording recording;
        std::string error;
        ASSERT_TRUE(recording.Start(path, "HalvernBDDriveUtility_VKD-M07", "test", error)) << error;
        recorded = RunWindow();
    }
    platform::SetScsiBackend(nullptr);
    // Two empty sessions would be equal too. These checks make sure that the recorded run sent
    // commands and got as far as the later pages of both drives.
    ASSERT_GT(recorded.trace.size(), 20U);
    EXPECT_NE(recorded.screens.find("drive 1 tab 3"), std::string::npos);
    EXPECT_NE(recorded.screens.find("drive 0 tab 4"), std::string::npos);  // D's " CD Check "

    emu::S_CAPTURE_LOAD load = emu::LoadCapture(path);
    ASSERT_TRUE(load) << load.error;
    std::ostringstream err;
    // The capture is moved into the replay, so load is not to be used after this. The stream err
    // is declared earlier because the replay writes its messages there.
    auto replay = std::make_shared<emu::CReplayBackend>(std::move(load), emu::ETimingMode::Instant,
                                                        err, "test");
    platform::SetScsiBackend(replay);
    const S_SESSION replayed = RunWindow();
    platform::SetScsiBackend(nullptr);
    std::filesystem::remove(path);

    EXPECT_EQ(replayed.screens, recorded.screens);
    EXPECT_EQ(replayed.trace, recorded.trace);
    // Together the two counts ask for a one-to-one match: no command went without a recorded
    // answer, and no recorded answer was left over.
    EXPECT_EQ(replay->MissedCount(), 0U) << err.str();
    EXPECT_EQ(replay->UnusedCount(), 0U);
}

TEST(CaptureReplayWindowTest, TheWindowTakesTheCaptureOptions) {
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> record;
        bool strict;
        std::string error;
    } cases[] = {
        {{"--emulate", "--record", "a.jsonl"}, "a.jsonl", false, ""},
        {{"--record=b.jsonl"}, "b.jsonl", false, ""},
        {{"--strict", "--emulate=replay:c.jsonl"}, std::nullopt, true, ""},
        {{"--strict"}, std::nullopt, true, "--strict goes with --emulate=replay:FILE"},
        {{"--record"}, std::nullopt, false, "--record needs a file name"},
    };
    // The options are compared only where no error is expected. The record and strict columns of
    // the failing rows, such as the true beside "--strict" alone, are not looked at.
    for (const auto& c : cases) {
        const S_APP_PARSE_RESULT result = ParseAppArguments(c.args);
        EXPECT_EQ(result.error, c.error) << c.args[0];
        if (c.error.empty()) {
            EXPECT_EQ(result.options.capture.recordPath, c.record) << c.args[0];
            EXPECT_EQ(result.options.capture.strict, c.strict) << c.args[0];
        }
    }
    // A capture that cannot be read or written is a usage error before any window.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--emulate=replay:/nonexistent/c.jsonl"},
          std::vector<std::string>{"--emulate", "--record", "/nonexistent/dir/c.jsonl"}}) {
        // The row with one argument reads a capture and the row with three writes one; the number
        // of arguments picks the wording expected below.
        std::ostringstream out, err;
        CHalvernDriveUtilityApp application;
        EXPECT_EQ(application.InitInstance(args, out, err), kAppExitUsage) << args.back();
        // A recording's message says that it is about the capture file.
        const std::string named = args.size() > 1 ? "--record: /nonexistent/" : "/nonexistent/";
        EXPECT_NE(err.str().find("HalvernBDDriveUtility_VKD-M07: " + named), std::string::npos)
            << err.str();
    }
}

}  // namespace

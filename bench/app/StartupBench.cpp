// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the windowed program to its first painted main window on the two built-in
// emulated drives (instant timing), against a bare Qt dialog of the same size in the same run:
//   BM_ProgramFirstPaint       the program started as a process: Qt, the drive scan, the five
//                              pages with their first drive reads, the layout, the first paint
//   BM_BareDialogFirstPaint    a process that shows an empty QDialog of the main window's size
//   BM_BareDialogTextFirstPaint  the same with one line of text, which starts the fonts
//   BM_MainWindowFirstPaint    inside one process: only the main window's own share
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppIcon.h"
#include "app/HalvernDriveUtilityApp.h"
#include "app/MainWindow.h"
#include "bench/app/FirstPaint.h"
#include "drive/ScsiDevice.h"
#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"

extern char** environ;

namespace {

using BenchClock = std::chrono::steady_clock;

// The built-in profile file with instant timing and no saved settings, for --emulate=.
const std::string& InstantProfileFile() {
    static const std::string path = [] {
        std::ifstream in(HALVERN_SOURCE_DIR "/emulator/profiles/default.json");
        std::stringstream text;
        text << in.rdbuf();
        std::string json = std::regex_replace(text.str(), std::regex(R"("timing": "realistic")"),
                                              R"("timing": "instant")");
        json = std::regex_replace(json, std::regex(R"(,\s*"savedSettingsFile":\s*"[^"]*")"), "");
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() /
            ("halvern-startup-bench-" + std::to_string(::getpid()) + ".json");
        std::ofstream(file) << json;
        return file.string();
    }();
    return path;
}

// Seconds from starting the program to its "painted" line; negative when it gave none.
double TimeToFirstPaint(const std::vector<std::string>& command) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return -1.0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    const auto start = BenchClock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    bool painted = false;
    if (spawned == 0) {
        char byte = 0;
        while (::read(pipeEnds[0], &byte, 1) == 1) {
            if (byte == '\n') {
                painted = true;
                break;
            }
        }
    }
    const auto end = BenchClock::now();
    ::close(pipeEnds[0]);
    if (spawned == 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    return painted ? std::chrono::duration<double>(end - start).count() : -1.0;
}

void RunProcess(benchmark::State& state, const std::vector<std::string>& command) {
    for (auto _ : state) {
        const double seconds = TimeToFirstPaint(command);
        if (seconds < 0) {
            state.SkipWithError("the program did not report its first paint");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

QSize MainWindowSize() {
    static const QSize size = [] {
        platform::SetScsiBackend(emu::CreateEmulatorBackend(emu::InstantBuiltInProfile()));
        QSize built;
        {
            CHalvernDriveUtilityWindow window;
            window.Create(nullptr);
            built = window.size();
        }
        platform::SetScsiBackend(nullptr);
        return built;
    }();
    return size;
}

void BM_ProgramFirstPaint(benchmark::State& state) {
    RunProcess(state, {HALVERN_PROGRAM_PROBE, "--emulate=" + InstantProfileFile()});
}
BENCHMARK(BM_ProgramFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareDialogFirstPaint(benchmark::State& state) {
    const QSize size = MainWindowSize();
    RunProcess(state, {HALVERN_BARE_DIALOG_PROBE, std::to_string(size.width()),
                       std::to_string(size.height())});
}
BENCHMARK(BM_BareDialogFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareDialogTextFirstPaint(benchmark::State& state) {
    const QSize size = MainWindowSize();
    RunProcess(state, {HALVERN_BARE_DIALOG_PROBE, std::to_string(size.width()),
                       std::to_string(size.height()), "The drive is not connected."});
}
BENCHMARK(BM_BareDialogTextFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MainWindowFirstPaint(benchmark::State& state) {
    const emu::S_EMULATOR_PROFILE profile = emu::InstantBuiltInProfile();
    for (auto _ : state) {
        const auto start = BenchClock::now();
        platform::SetScsiBackend(emu::CreateEmulatorBackend(profile));
        auto window = std::make_unique<CHalvernDriveUtilityWindow>();
        window->Create(nullptr);
        CFirstPaintWatcher watcher(*window, {});
        window->show();
        while (!watcher.Painted()) {
            QApplication::processEvents(QEventLoop::AllEvents);
        }
        const auto end = BenchClock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());

        window.reset();
        platform::SetScsiBackend(nullptr);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_MainWindowFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): before any thread starts
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    PrepareApplicationLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(InstantProfileFile());
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The CD check worker's own cost per sample: the bookkeeping of one reply (radius, level, result,
// percentage and remaining time) on its own, and the whole measuring loop against the instant
// emulated drive, which adds the cost of the drive's replies.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

#include "cdcheck/engine/CdCheckEngine.h"
#include "cdcheck/geometry/CdGeometry.h"
#include "drive/ScsiDevice.h"
#include "emulator/EmulatorBackend.h"
#include "platform/clock/Clock.h"

namespace {

class CCountingSink final : public IInspectionMessageSink {
public:
    void Post(int message, std::intptr_t, std::intptr_t) override {
        if (message == WM_INSPECTION_END) {
            m_bEnded.store(true);
        }
        m_nMessages.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<bool> m_bEnded{false};
    std::atomic<long> m_nMessages{0};
};

// Replies as a worn disc gives them: mostly clean, one in 50 light, one in 200 medium, one in
// 1000 heavy, and some without position or metrics.
std::array<S_RAW_DATA, 1000> MakeReplies() {
    std::array<S_RAW_DATA, 1000> replies{};
    for (std::size_t i = 0; i < replies.size(); ++i) {
        S_RAW_DATA& reply = replies[i];
        reply.primaryCount = static_cast<std::uint16_t>(i % 50 == 7 ? 40 : i % 9);
        reply.secondaryCount = static_cast<std::uint16_t>(i % 200 == 3 ? 5 : 0);
        if (i % 1000 == 500) {
            reply.secondaryCount = 30;
        }
        reply.metricX = static_cast<std::uint16_t>(i % 97 == 0 ? 0xFFFF : 400 + i % 300);
        reply.metricY = static_cast<std::uint16_t>(20 + i % 11);
        reply.hasPosition = i % 61 != 0;
        reply.hasMetrics = reply.metricX != 0xFFFF;
    }
    return replies;
}

// One reply's bookkeeping, as the worker does it for every reply of a 74-minute disc.
void BM_RecordReply(benchmark::State& state) {
    auto context = std::make_shared<S_INSPECTION_CONTEXT>();
    context->window = std::make_shared<CCountingSink>();
    context->m_nMode = static_cast<InspectionMode>(state.range(0));
    CInspectionResult result;
    result.Reset();
    constexpr std::uint32_t kBase = 150;
    constexpr std::uint32_t kSpan = 333000;
    constexpr std::uint32_t kStep = 75;  // sectors between replies
    CInspectionRecorder recorder(*context, result, kBase, kSpan);
    recorder.PostFirstEstimate();
    recorder.BeginTrack();
    const std::array<S_RAW_DATA, 1000> replies = MakeReplies();
    std::size_t next = 0;
    std::uint32_t address = kBase;
    for (auto _ : state) {
        S_RAW_DATA sample = replies[next];
        next = next + 1 == replies.size() ? 0 : next + 1;
        sample.address = address;
        address = address + kStep > kBase + kSpan ? kBase : address + kStep;
        recorder.RecordReply(sample, static_cast<std::uint8_t>(1 + address / 16000));
        benchmark::DoNotOptimize(sample.level);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["dots"] =
        static_cast<double>(result.levelB.size() + result.levelC.size() + result.levelD.size());
}
BENCHMARK(BM_RecordReply)->Arg(kInspectionFull)->Arg(kInspectionQuick);

// A whole Full check against the instant emulated drive, one reply per sector, so the replies
// dominate: the rate is that of the worker and the emulated drive together. The program clock
// is a manual one (the check's pauses take no time); the animation paces on the real clock.
void BM_FullCheckAgainstInstantDrive(benchmark::State& state) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    platform::CSteadyClock realClock;
    SetAnimationClock(&realClock);

    std::vector<std::uint32_t> lengths(12, static_cast<std::uint32_t>(state.range(0) / 12));
    emu::S_EMULATED_DRIVE_PROFILE drive = emu::InstantBuiltInProfile().drives[0];
    drive.disc = emu::MakeAudioCd(lengths);
    drive.disc->measurement.sectorsPerReply = 1;
    emu::S_EMULATOR_PROFILE profile;
    profile.drives.push_back(drive);
    auto backend = emu::CreateEmulatorBackend(profile);
    platform::SetScsiBackend(backend);
    auto device = std::make_shared<ScsiDevice>();
    OpenDrive(*device, 'D');
    emu::CEmulatedDrive& d = *backend->Drive('D');
    d.ClearPendingAttention();

    std::int64_t replies = 0;
    for (auto _ : state) {
        GetInspectionResult().Reset();
        auto sink = std::make_shared<CCountingSink>();
        auto context = std::make_shared<S_INSPECTION_CONTEXT>();
        context->window = sink;
        BeginInspectionRun(*context, device, nullptr);
        std::unique_ptr<CInspectionWorker> worker = CInspectionWorker::Start(context);
        // The user's hand: the tray the check ejects is closed with the disc in it.
        while (!d.IsTrayOpen()) {
            std::this_thread::yield();
        }
        d.CloseTray();
        worker->WaitFor(std::chrono::minutes(5));
        d.CloseTray();  // after the final eject
        d.ClearPendingAttention();
        replies += state.range(0);
    }
    state.SetItemsProcessed(replies);

    platform::SetScsiBackend(nullptr);
    SetAnimationClock(nullptr);
}
BENCHMARK(BM_FullCheckAgainstInstantDrive)
    ->Arg(120000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

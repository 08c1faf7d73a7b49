// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory of a Full check of the built-in audio CD. Two measures: the exact peak of what the
// program allocates with operator new (this program replaces it to count), and the peak of the
// whole heap in use (malloc as well: Qt's picture buffers), sampled at every message the engine
// posts. Both are taken above what was in use when the check started; the process's maximum
// resident size is reported too.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "cdcheck/engine/CdCheckEngine.h"
#include "cdcheck/geometry/CdGeometry.h"
#include "cdcheck/model/CdCheckGraph.h"
#include "drive/ScsiDevice.h"
#include "emulator/EmulatorBackend.h"
#include "platform/clock/Clock.h"

namespace {

// Measures what a Full check adds to memory by comparing peaks with a base taken just before its
// worker starts. The replaced operators at the end send their requests through Allocate and
// Release, which keep a running total and its high mark in two atomics shared by all threads.
// CSamplingSink follows the whole heap instead, but sees only the moments when a message arrives.
// The benchmark wires an emulated drive to a manual clock, runs one worker per iteration and turns
// the differences into counters.
std::atomic<std::int64_t> g_nNewBytes{0};
// Both counters are constant-initialised, so allocations made by static constructors before main
// already find them ready.
std::atomic<std::int64_t> g_nNewPeak{0};

// fetch_add returns the old total, so adding size gives the total right after this allocation,
// whatever other threads do. In the loop a failed exchange reloads peak, and the loop ends once
// this thread's value is stored or another thread has stored one at least as high.
void CountAllocation(std::size_t size) {
    const std::int64_t now =
        g_nNewBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed) +
        static_cast<std::int64_t>(size);
    std::int64_t peak = g_nNewPeak.load(std::memory_order_relaxed);
    while (now > peak && !g_nNewPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void* Allocate(std::size_t size) {
    // malloc(0) may return null, which would look like exhausted memory here, while operator new
    // must return a real pointer.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    // Counts the usable size, not the requested one, because Release can ask malloc for that same
    // number again and needs no stored size.
    CountAllocation(malloc_usable_size(memory));
    return memory;
}

void Release(void* memory) {
    if (memory != nullptr) {
        // The size must be read before the block is freed.
        g_nNewBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(memory)),
                              std::memory_order_relaxed);
        std::free(memory);
    }
}

// Adds the bytes in use inside malloc's arenas to those in separately mapped blocks, where large
// buffers end up.
std::int64_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

long MaxResidentKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this in KiB. It covers the whole life of the process, so no base is subtracted
    // from it.
    return usage.ru_maxrss;
}

// Samples the whole heap at every message (from the worker and the animation thread).
class CSamplingSink final : public IInspectionMessageSink {
public:
    void Post(int message, std::intptr_t, std::intptr_t) override {
        Sample();
        if (message == WM_INSPECTION_END) {
            m_bEnded.store(true);
        }
    }
    void Sample() {
        const std::int64_t now = HeapInUse();
        std::int64_t peak = m_nPeak.load(std::memory_order_relaxed);
        while (now > peak && !m_nPeak.compare_exchange_weak(peak, now)) {
        }
    }
    std::atomic<std::int64_t> m_nPeak{0};
    std::atomic<bool> m_bEnded{false};
};

void BM_FullCheckPeakMemory(benchmark::State& state) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    platform::CSteadyClock realClock;
    SetAnimationClock(&realClock);
    GetDiscPicture();  // decoded once, before the measures start

    emu::S_EMULATED_DRIVE_PROFILE drive = emu::BuiltInProfile().drives[0];
    drive.savedSettingsFile.clear();  // realistic timing, on the manual clock
    emu::S_EMULATOR_PROFILE profile;
    profile.drives.push_back(drive);
    auto backend = emu::CreateEmulatorBackend(profile);
    platform::SetScsiBackend(backend);
    auto device = std::make_shared<ScsiDevice>();
    OpenDrive(*device, 'D');
    backend->Drive('D')->ClearPendingAttention();

    double newPeak = 0;
    double heapPeak = 0;
    std::size_t dots = 0;
    for (auto _ : state) {
        GetInspectionResult().Reset();
        auto sink = std::make_shared<CSamplingSink>();
        auto context = std::make_shared<S_INSPECTION_CONTEXT>();
        context->window = sink;
        BeginInspectionRun(*context, device, nullptr);
        // The bases come after the result reset and the context set-up, so those are not charged
        // to the check. Restarting both peaks at their base drops earlier iterations and keeps the
        // differences from going below zero: base 1000 and peak 1500 give 500.
        const std::int64_t newBase = g_nNewBytes.load();
        g_nNewPeak.store(newBase);
        const std::int64_t heapBase = HeapInUse();
        sink->m_nPeak.store(heapBase);

        std::unique_ptr<CInspectionWorker> worker = CInspectionWorker::Start(context);
        // The run is handed back only once the worker has ended; after a timeout it may still be
        // using the context.
        if (worker->WaitFor(std::chrono::minutes(5))) {
            HandBackInspectionRun(*context);
        }
        sink->Sample();
        // Overwritten in each iteration, so the counters show the last one, not a mean.
        newPeak = static_cast<double>(g_nNewPeak.load() - newBase);
        heapPeak = static_cast<double>(sink->m_nPeak.load() - heapBase);
        const CInspectionResult& result = GetInspectionResult();
        dots = result.levelB.size() + result.levelC.size() + result.levelD.size();
        backend->Drive('D')->CloseTray();
        backend->Drive('D')->ClearPendingAttention();
    }
    state.counters["peak_new_KiB"] = newPeak / 1024.0;
    state.counters["peak_heap_KiB"] = heapPeak / 1024.0;
    state.counters["max_rss_KiB"] = static_cast<double>(MaxResidentKib());
    state.counters["dots"] = static_cast<double>(dots);

    // The animation clock points at a local object and must be withdrawn before this function
    // returns.
    platform::SetScsiBackend(nullptr);
    SetAnimationClock(nullptr);
}
// The check runs on other threads, so the CPU time of this one would say little; real time is
// reported.
BENCHMARK(BM_FullCheckPeakMemory)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
// Allocate reports failure by throwing, and an exception leaving a noexcept function would end the
// program, so it becomes null here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept {
    Release(memory);
}
void operator delete[](void* memory) noexcept {
    Release(memory);
}
// The size passed in is ignored; Release must subtract the usable size that was added.
void operator delete(void* memory, std::size_t) noexcept {
    Release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    Release(memory);
}

BENCHMARK_MAIN();

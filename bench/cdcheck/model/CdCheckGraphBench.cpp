// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing of the result picture with the dot lists of a Full check of growing size.
#include <benchmark/benchmark.h>

#include <random>

#include "cdcheck/geometry/CdGeometry.h"
#include "cdcheck/model/CdCheckGrade.h"
#include "cdcheck/model/CdCheckGraph.h"
#include "tests/cdcheck/model/PlainGraph.h"

namespace {

// A Full check of a 74-minute disc: samples at rising addresses from 25 mm outwards to 58 mm,
// with defects in runs (mostly light, some medium, few heavy), dotCount of them defects.
void FillLikeFullCheck(CInspectionResult& result, int dotCount) {
    result.Reset();
    const std::uint32_t first = 150;
    const std::uint32_t last = RadiusToSector(58.0);
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> runLength(1, 200);
    std::uniform_int_distribution<int> percent(0, 99);
    S_RAW_DATA sample{};
    sample.isMeasured = 1;
    int remaining = 0;
    int level = kLevelB;
    for (int i = 0; i < dotCount; ++i) {
        if (remaining == 0) {
            const int roll = percent(random);
            level = roll < 85 ? kLevelB : (roll < 97 ? kLevelC : kLevelD);
            remaining = runLength(random);
        }
        --remaining;
        sample.address =
            first + static_cast<std::uint32_t>(static_cast<double>(last - first) * i / dotCount);
        sample.radius = SectorToRadius(sample.address);
        sample.track = static_cast<std::uint8_t>(1 + 20 * i / dotCount);
        sample.level = level;
        result.AddSample(sample);
    }
    result.revealPosition = kRevealAll;
    result.markerX = 280;
    result.markerY = 30;
}

void BM_DrawInspectionGraph(benchmark::State& state) {
    CInspectionResult result;
    FillLikeFullCheck(result, static_cast<int>(state.range(0)));
    platform::CPixelBuffer target;
    for (auto _ : state) {
        DrawInspectionGraph(target, result, true);
        benchmark::DoNotOptimize(target.Pixels().data());
    }
    state.counters["dots"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_DrawInspectionGraph)
    ->Arg(0)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

// For comparison: one ellipse per entry that the skip rules leave, nothing saved.
void BM_DrawOneEllipsePerEntry(benchmark::State& state) {
    CInspectionResult result;
    FillLikeFullCheck(result, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const platform::CPixelBuffer image = DrawPlainly(result, true);
        benchmark::DoNotOptimize(image.Pixels().data());
    }
}
BENCHMARK(BM_DrawOneEllipsePerEntry)
    ->Arg(0)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: GPL-3.0-or-later
// The drive scan opens every letter from C to Z; with no drive behind them that must stay
// well under a millisecond.
#include <benchmark/benchmark.h>

#include "platform/scsi/LinuxScsiBackend.h"
#include "tests/platform/scsi/FakeSysfs.h"

namespace {

void OpenEveryLetter(platform::IScsiBackend& backend) {
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        benchmark::DoNotOptimize(backend.Open(letter));
    }
}

// A fresh backend each time, so the scan pays for reading sysfs.
void BM_ScanLettersFreshBackendFakeTree(benchmark::State& state) {
    testing_support::CFakeSysfs tree;
    for (unsigned n = 0; n < 8; ++n) {
        tree.AddBlock("loop" + std::to_string(n));
    }
    for (auto _ : state) {
        auto backend = platform::CreateLinuxScsiBackend(tree.SysRoot(), tree.DevRoot());
        OpenEveryLetter(*backend);
    }
}
BENCHMARK(BM_ScanLettersFreshBackendFakeTree)->Unit(benchmark::kMicrosecond);

void BM_ScanLettersFreshBackendRealSysfs(benchmark::State& state) {
    for (auto _ : state) {
        auto backend = platform::CreateLinuxScsiBackend();
        OpenEveryLetter(*backend);
    }
}
BENCHMARK(BM_ScanLettersFreshBackendRealSysfs)->Unit(benchmark::kMicrosecond);

// One backend for the whole run: the listing is reused between scans while it is recent.
void BM_ScanLettersSameBackendRealSysfs(benchmark::State& state) {
    auto backend = platform::CreateLinuxScsiBackend();
    for (auto _ : state) {
        OpenEveryLetter(*backend);
    }
}
BENCHMARK(BM_ScanLettersSameBackendRealSysfs)->Unit(benchmark::kMicrosecond);

}  // namespace

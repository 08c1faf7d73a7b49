// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the drive command layer against the emulated drive: SendCdb compared with a direct
// call of the emulator, one status-page poll, and a drive scan with no device.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>

#include "drive/DriveIdentity.h"
#include "drive/DriveSettings.h"
#include "drive/ScsiDevice.h"
#include "emulator/EmulatorBackend.h"
#include "pages/status/StatusLogic.h"
#include "platform/scsi/LinuxScsiBackend.h"

namespace {

constexpr platform::Cdb kReadSettings = MakeCdb({0x3C, 0x01, 0xF4, 0, 0, 0, 0, 0x01});

// The built-in drives, instant, keeping nothing on disk.
std::shared_ptr<emu::CEmulatorBackend> InstallInstantEmulator() {
    emu::S_EMULATOR_PROFILE profile = emu::InstantBuiltInProfile();
    auto backend = emu::CreateEmulatorBackend(profile);
    platform::SetScsiBackend(backend);
    return backend;
}

void BM_DirectEmulatorSettingsRead(benchmark::State& state) {
    auto backend = InstallInstantEmulator();
    emu::CEmulatedDrive& drive = *backend->Drive('D');
    drive.ClearPendingAttention();
    std::array<std::uint8_t, 256> block{};
    for (auto _ : state) {
        block.fill(0);
        benchmark::DoNotOptimize(drive.Execute(kReadSettings, platform::SCSI_IOCTL_DATA_IN, block));
    }
    platform::SetScsiBackend(nullptr);
}
BENCHMARK(BM_DirectEmulatorSettingsRead);

void BM_SendCdbSettingsRead(benchmark::State& state) {
    auto backend = InstallInstantEmulator();
    backend->Drive('D')->ClearPendingAttention();
    ScsiDevice device;
    OpenDrive(device, 'D');
    std::array<std::uint8_t, 256> block{};
    for (auto _ : state) {
        block.fill(0);
        benchmark::DoNotOptimize(
            SendCdb(device, kReadSettings, platform::SCSI_IOCTL_DATA_IN, block));
    }
    CloseDrive(device);
    platform::SetScsiBackend(nullptr);
}
BENCHMARK(BM_SendCdbSettingsRead);

// Both calls in alternating batches within one run, so machine load affects them alike; the
// counter "ratio" is the SendCdb time over the direct time (target: at most 1.2).
void BM_SendCdbOverDirectRatio(benchmark::State& state) {
    auto backend = InstallInstantEmulator();
    emu::CEmulatedDrive& drive = *backend->Drive('D');
    drive.ClearPendingAttention();
    ScsiDevice device;
    OpenDrive(device, 'D');
    std::array<std::uint8_t, 256> block{};
    constexpr int kBatch = 2000;
    std::chrono::nanoseconds direct{0};
    std::chrono::nanoseconds viaSendCdb{0};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            benchmark::DoNotOptimize(
                drive.Execute(kReadSettings, platform::SCSI_IOCTL_DATA_IN, block));
        }
        auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            benchmark::DoNotOptimize(
                SendCdb(device, kReadSettings, platform::SCSI_IOCTL_DATA_IN, block));
        }
        auto end = std::chrono::steady_clock::now();
        direct += middle - start;
        viaSendCdb += end - middle;
    }
    state.counters["ratio"] = static_cast<double>(viaSendCdb.count()) /
                              static_cast<double>(std::max<std::int64_t>(1, direct.count()));
    CloseDrive(device);
    platform::SetScsiBackend(nullptr);
}
BENCHMARK(BM_SendCdbOverDirectRatio)->Unit(benchmark::kMicrosecond);

// One status-page poll on the recordable BD of drive E: the counters' gate, then the disc rows
// (fourteen commands with a drive that offers the counters; E skips the counter read).
void BM_StatusPollRecordableBd(benchmark::State& state) {
    auto backend = InstallInstantEmulator();
    backend->Drive('E')->ClearPendingAttention();
    ScsiDevice device;
    OpenDrive(device, 'E');
    for (auto _ : state) {
        if (IsRealTimeAmbrisaSupported(device)) {
            AmbrisaCounters counters;
            ReadAmbrisaCounters(device, counters);
            benchmark::DoNotOptimize(ComputeQualityLevel(counters));
        }
        benchmark::DoNotOptimize(ReadDiscInformationRows(device));
    }
    CloseDrive(device);
    platform::SetScsiBackend(nullptr);
}
BENCHMARK(BM_StatusPollRecordableBd)->Unit(benchmark::kMicrosecond);

void BM_ScanWithNoDevice(benchmark::State& state) {
    const auto root = std::filesystem::temp_directory_path() / "halvern-bench-empty-sysfs";
    std::filesystem::create_directories(root / "sys/class/block");
    std::filesystem::create_directories(root / "dev");
    platform::SetScsiBackend(
        platform::CreateLinuxScsiBackend((root / "sys").string(), (root / "dev").string()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScanSupportedDrives());
    }
    platform::SetScsiBackend(nullptr);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_ScanWithNoDevice)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

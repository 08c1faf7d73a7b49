// SPDX-License-Identifier: GPL-3.0-or-later
// The drive layer's reply decoders over replies taken from the input: the scan, the identity,
// the settings block, the counters, the disc queries and the CD check's drive operations.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "FedBackend.h"
#include "cdcheck/drive/CdCheckDrive.h"
#include "drive/DiscQueries.h"
#include "drive/DriveIdentity.h"
#include "drive/DriveSettings.h"
#include "drive/ScsiDevice.h"
#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"
#include "pages/status/StatusLogic.h"
#include "platform/clock/Clock.h"

namespace {

platform::CManualClock g_clock{platform::Milliseconds{1000000}};

// What the front ends ask a drive, in their order.
void AskEverything() {
    ScanSupportedDrives();
    ReadDriveIdentity('E');
    GetDriveLabel('E');
    ScsiDevice device;
    if (OpenDrive(device, 'D')) {
        GetModelFamily(device);
        const DriveSettingsBlock block = ReadSettingsBlock(device);
        DecodeReadingMode(block);
        DecodeReadingModeSelection(block);
        DecodeAmbrisaMode(block);
        IsRealTimeAmbrisaSupported(device);
        GetBdWriteMode(device);
        GetDvdWriteMode(device);
        AmbrisaCounters counters;
        ReadAmbrisaCounters(device, counters);
        ReadDiscInformationRows(device);
        const DiscTypeCode code = GetDiscTypeCode(device);
        DiscTypeName(code);
        DiscStatusText(device, code);
        FormatMediaIdentifier(device);
        WaitForDiscReady(device);
        AudioTrackTable table;
        const std::atomic<std::uint8_t> cancel{0};
        ReadAudioTrackTable(device, table, cancel);
        double f1 = 0.0;
        double f2 = 0.0;
        ProbeDiscGeometry(device, 0x6000, f1, f2);
        S_RAW_DATA sample{};
        ReadMeasurementSample(device, sample);
    }
}

}  // namespace

// HALVERN_FUZZ_WRITE_SEEDS=FOLDER writes the replies of the built-in emulated drives as seeds.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetClock(&g_clock);
    if (const char* folder = std::getenv("HALVERN_FUZZ_WRITE_SEEDS")) {
        emu::S_EMULATOR_PROFILE profile = emu::BuiltInProfile();
        for (emu::S_EMULATED_DRIVE_PROFILE& drive : profile.drives) {
            drive.savedSettingsFile.clear();
            drive.timing.mode = emu::ETimingMode::Instant;
        }
        auto recorder =
            std::make_shared<fuzz::CRecordingBackend>(emu::CreateEmulatorBackend(profile));
        platform::SetScsiBackend(recorder);
        AskEverything();
        platform::SetScsiBackend(nullptr);
        std::ofstream(std::string(folder) + "/built-in-drives", std::ios::binary)
            .write(reinterpret_cast<const char*>(recorder->records.data()),
                   static_cast<std::streamsize>(recorder->records.size()));
        // NOLINTNEXTLINE(concurrency-mt-unsafe): libFuzzer starts no thread before this hook
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto backend =
        std::make_shared<fuzz::CFedBackend>(std::span(data, size), std::vector<char>{'D', 'E'});
    backend->maxCommands = 2000;
    platform::SetScsiBackend(backend);
    AskEverything();
    platform::SetScsiBackend(nullptr);
    return 0;
}

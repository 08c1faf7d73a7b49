// SPDX-License-Identifier: GPL-3.0-or-later
// The CD check's worker over drive replies taken from the input (see FedBackend.h); the first
// byte picks Full or Quick. When the input is used up the check is cancelled, so every run ends.
//
// HALVERN_FUZZ_WRITE_SEEDS=FOLDER makes the program write seed inputs instead: the replies of
// the emulated drive to a Quick and a Full check of a short audio CD.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "FedBackend.h"
#include "cdcheck/drive/CdCheckDrive.h"
#include "cdcheck/engine/CdCheckEngine.h"
#include "cdcheck/geometry/CdGeometry.h"
#include "cdcheck/model/CdCheckResult.h"
#include "drive/ScsiDevice.h"
#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"
#include "platform/clock/Clock.h"

namespace {

platform::CManualClock g_clock{platform::Milliseconds{1000000}};
platform::CSteadyClock g_realClock;

// One check on the drive the backend in use offers as D; false if it could not be opened.
bool RunCheck(InspectionMode mode, const std::function<void(S_INSPECTION_CONTEXT&)>& prepare) {
    GetInspectionResult().Reset();
    GetAudioTrackTable() = {};
    SetAreaPerSector(kDefaultAreaPerSector);
    auto device = std::make_shared<ScsiDevice>();
    if (!OpenDrive(*device, 'D')) {
        return false;
    }
    auto context = std::make_shared<S_INSPECTION_CONTEXT>();
    context->window = std::make_shared<CInspectionMessageQueue>();
    context->m_nMode = mode;
    BeginInspectionRun(*context, std::move(device), nullptr);
    prepare(*context);
    InspectionThreadProc(context);
    HandBackInspectionRun(*context);
    return true;
}

void WriteSeeds(const std::string& folder) {
    for (const InspectionMode mode : {kInspectionQuick, kInspectionFull}) {
        emu::S_EMULATED_DRIVE_PROFILE drive = emu::BuiltInProfile().drives[0];
        drive.savedSettingsFile.clear();
        drive.disc = emu::MakeAudioCd({3000, 1500});
        drive.disc->measurement.defects.push_back(emu::DefectAtLba(600, 900, 3));
        drive.timing.mode = emu::ETimingMode::Realistic;
        emu::S_EMULATOR_PROFILE profile;
        profile.drives.push_back(drive);
        auto recorder =
            std::make_shared<fuzz::CRecordingBackend>(emu::CreateEmulatorBackend(profile));
        platform::SetScsiBackend(recorder);
        RunCheck(mode, [](S_INSPECTION_CONTEXT&) {});
        platform::SetScsiBackend(nullptr);
        std::vector<std::uint8_t> seed{static_cast<std::uint8_t>(mode)};
        seed.insert(seed.end(), recorder->records.begin(), recorder->records.end());
        const std::string name =
            folder + (mode == kInspectionQuick ? "/quick-check" : "/full-check");
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.data()),
                   static_cast<std::streamsize>(seed.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetClock(&g_clock);
    SetAnimationClock(&g_realClock);
    if (const char* folder = std::getenv("HALVERN_FUZZ_WRITE_SEEDS")) {
        WriteSeeds(folder);
        // NOLINTNEXTLINE(concurrency-mt-unsafe): libFuzzer starts no thread before this hook
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const InspectionMode mode = data[0] % 2 == 0 ? kInspectionFull : kInspectionQuick;
    auto backend =
        std::make_shared<fuzz::CFedBackend>(std::span(data + 1, size - 1), std::vector<char>{'D'});
    backend->maxCommands = 20000;
    platform::SetScsiBackend(backend);
    RunCheck(mode, [&](S_INSPECTION_CONTEXT& context) {
        backend->onExhausted = [&context] { context.m_bCancel.store(1); };
    });
    platform::SetScsiBackend(nullptr);
    return 0;
}

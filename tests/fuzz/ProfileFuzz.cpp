// SPDX-License-Identifier: GPL-3.0-or-later
// The profile loader over any text: it either gives a profile the emulator accepts or one
// message; a profile it gives builds drives that answer a first command.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "emulator/EmulatedDrive.h"
#include "emulator/EmulatorProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    emu::S_PROFILE_LOAD loaded = emu::ParseProfile(text, "fuzz.json", "/nonexistent/fuzz");
    if (!loaded) {
        if (loaded.error.empty() || loaded.error.find('\n') != std::string::npos) {
            __builtin_trap();  // one line, always
        }
        return 0;
    }
    for (emu::S_EMULATED_DRIVE_PROFILE& drive : loaded.profile->drives) {
        drive.savedSettingsFile.clear();  // never write files
        if (drive.disc && !emu::CheckDisc(*drive.disc).empty()) {
            __builtin_trap();  // the loader passed a disc the emulator refuses
        }
        emu::CEmulatedDrive emulated(drive);
        platform::Cdb inquiry{0x12, 0, 0, 0, 0x60};
        std::uint8_t reply[0x60] = {};
        emulated.Execute(inquiry, platform::SCSI_IOCTL_DATA_IN, reply);
    }
    return 0;
}

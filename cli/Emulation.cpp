/*
 * Install makes an emulator backend, built from a profile file or the built-in profile, the SCSI
 * backend in use, and the destructor takes it out again.
 */
#include "cli/Emulation.h"

#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"

CEmulationScope::~CEmulationScope() {
    if (m_pBackend) {
        platform::SetScsiBackend(nullptr);
    }
}

bool CEmulationScope::Install(const std::optional<std::string>& profilePath, std::string& error) {
    emu::S_EMULATOR_PROFILE profile;
    if (profilePath) {
        emu::S_PROFILE_LOAD load = emu::LoadProfile(*profilePath);
        if (!load) {
            // A failed load leaves before a backend is created or set.
            error = load.error;
            return false;
        }
        profile = std::move(*load.profile);
    } else {
        profile = emu::BuiltInProfile();
    }
    m_pBackend = emu::CreateEmulatorBackend(profile);
    platform::SetScsiBackend(m_pBackend);
    return true;
}

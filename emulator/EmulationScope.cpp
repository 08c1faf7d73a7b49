#include "emulator/EmulationScope.h"

#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"

namespace emu {

CEmulationScope::~CEmulationScope() {
    if (m_pBackend) {
        platform::SetScsiBackend(nullptr);
    }
}

bool CEmulationScope::Install(const std::optional<std::string>& profilePath, std::string& error) {
    S_EMULATOR_PROFILE profile;
    if (profilePath) {
        S_PROFILE_LOAD load = LoadProfile(*profilePath);
        if (!load) {
            error = load.error;
            return false;
        }
        profile = std::move(*load.profile);
    } else {
        profile = BuiltInProfile();
    }
    m_pBackend = CreateEmulatorBackend(profile);
    platform::SetScsiBackend(m_pBackend);
    return true;
}

}  // namespace emu

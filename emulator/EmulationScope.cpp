#include "emulator/EmulationScope.h"

#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"

namespace emu {

bool ParseEmulateOption(const std::string& arg, std::optional<std::string>& profile,
                        std::string& error) {
    if (arg == "--emulate") {
        profile.reset();
        return true;
    }
    if (arg.rfind("--emulate=", 0) != 0) {
        return false;
    }
    profile = arg.substr(10);
    if (profile->empty()) {
        error = "--emulate= needs a profile file";
    }
    return true;
}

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

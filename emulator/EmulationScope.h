#pragma once
// Puts the emulated drives in place of the machine's devices for one run.
#include <memory>
#include <optional>
#include <string>

namespace emu {

class CEmulatorBackend;

// Recognises the option "--emulate" (profile cleared: the built-in drives) and
// "--emulate=PROFILE". False for any other argument; error is set for "--emulate=" without a
// file name.
bool ParseEmulateOption(const std::string& arg, std::optional<std::string>& profile,
                        std::string& error);

class CEmulationScope {
public:
    CEmulationScope() = default;
    ~CEmulationScope();
    CEmulationScope(const CEmulationScope&) = delete;
    CEmulationScope& operator=(const CEmulationScope&) = delete;

    // The built-in drives, or those of a profile file. False with a message for a bad profile;
    // nothing is installed then.
    bool Install(const std::optional<std::string>& profilePath, std::string& error);
    CEmulatorBackend* Backend() const { return m_pBackend.get(); }

private:
    std::shared_ptr<CEmulatorBackend> m_pBackend;
};

}  // namespace emu

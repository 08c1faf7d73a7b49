// SPDX-License-Identifier: GPL-3.0-or-later
// The saved-settings reader over any file content: a block or nothing, and a block read back
// is the block written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "emulator/SavedSettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::optional<emu::SettingsBlock> block = emu::ParseSavedSettingsText(content);
    if (block && emu::ParseSavedSettingsText(emu::SavedSettingsText(*block)) != block) {
        __builtin_trap();
    }
    return 0;
}

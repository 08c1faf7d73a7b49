#pragma once
// The file in which an emulated drive keeps its saved settings across runs (its memory across
// power cycles). Written atomically; anything unreadable counts as "nothing saved".
#include <optional>
#include <string>
#include <string_view>

#include "emulator/EmulatorProfile.h"

namespace emu {

// The user's state folder for the drive files: $XDG_STATE_HOME/halvern-drive, else
// ~/.local/state/halvern-drive; empty when neither can be found.
std::string StateFolder();

// Turns a profile's savedSettingsFile into a path: "" stays "" (nothing kept), "state:NAME"
// becomes NAME in StateFolder() ("" when there is none), anything else is used as given.
std::string ResolveSavedSettingsPath(std::string_view setting);

// The saved settings block held in a file, or nullopt when the file is missing or corrupt.
std::optional<SettingsBlock> ReadSavedSettings(const std::string& path);

// Replaces the file with the block: temporary file in the same folder, fsync, rename, fsync of
// the folder. The folder is created (mode 0700) when missing. On failure the old file is left as
// it was and error tells why.
bool WriteSavedSettings(const std::string& path, const SettingsBlock& block, std::string& error);

}  // namespace emu

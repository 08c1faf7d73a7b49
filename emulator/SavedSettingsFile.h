// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file in which an emulated drive keeps its saved settings across runs (its memory across
// power cycles). Written atomically; anything unreadable counts as "nothing saved".
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/EmulatorProfile.h"
#include "platform/scsi/DriveLock.h"

namespace emu {

// The user's state folder for the drive files: $XDG_STATE_HOME/halvern-drive, else
// ~/.local/state/halvern-drive; empty when neither can be found.
std::string StateFolder();

// Turns a profile's savedSettingsFile into a path: "" stays "" (nothing kept), "state:NAME"
// becomes NAME in StateFolder() ("" when there is none), anything else is used as given.
std::string ResolveSavedSettingsPath(std::string_view setting);

// The block held in the text of a saved-settings file, or nullopt when it is not a sound one;
// and the text that holds a block.
std::optional<SettingsBlock> ParseSavedSettingsText(std::string_view content);
std::string SavedSettingsText(const SettingsBlock& block);

// Why an existing file at path is not one a save may replace (a folder, a device, a file that is
// not a saved-settings file of this program); "" when it may be written.
std::string SavedSettingsFileProblem(const std::string& path);

// True when two savedSettingsFile values name the same file, however they spell it ("state:"
// names, relative parts, links).
bool IsSameSavedSettingsFile(std::string_view first, std::string_view second);

// The saved settings block held in a file, or nullopt when the file is missing or corrupt.
std::optional<SettingsBlock> ReadSavedSettings(const std::string& path);

// Replaces the file with the block: temporary file in the same folder, fsync, rename, fsync of
// the folder. The folder is created (mode 0700) when missing. On failure the old file is left as
// it was and error tells why (the path and the system's reason).
bool WriteSavedSettings(const std::string& path, const SettingsBlock& block, std::string& error);

// How a save waits for the lock of its file while another process holds it (a run that saves
// at the same moment, or one that was stopped while it saved).
struct S_SAVE_LOCK_WAIT {
    std::chrono::milliseconds wait{std::chrono::seconds(5)};  // then the save fails as busy
    std::chrono::milliseconds noticeAfter{std::chrono::seconds(1)};
    // Told once, when the lock is still held after noticeAfter: who holds it, where the system
    // tells.
    std::function<void(const std::optional<platform::S_LOCK_HOLDER>& holder)> notice;
};

// Why a save failed when its file stayed locked for the whole wait.
struct S_SAVE_BUSY {
    std::optional<platform::S_LOCK_HOLDER> holder;  // where the system tells
};

// The read-modify-write of a save, under an exclusive lock on PATH.lock so that runs saving the
// same file take turns (waiting as lockWait says; busy is set when the lock stayed held): block
// starts as the file's sound content (left as given when the file is missing or damaged),
// change alters it, and the result is written as WriteSavedSettings does. Temporary files of
// PATH that a killed run left behind are removed. An existing file that is not a saved-settings
// file of this program is never replaced: that is a failure.
bool UpdateSavedSettings(const std::string& path, SettingsBlock& block,
                         const std::function<void(SettingsBlock&)>& change, std::string& error,
                         const S_SAVE_LOCK_WAIT& lockWait = {},
                         std::optional<S_SAVE_BUSY>* busy = nullptr);

}  // namespace emu

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every feature setting as the drive reports it, read once: what settings prints, what apply
// compares a file with, and what metrics exports.
#include <cstdint>
#include <nlohmann/json.hpp>

struct ScsiDevice;

namespace cli {

struct S_SETTINGS_SNAPSHOT {
    std::uint16_t readingMode = 0;
    int selection = 0;
    std::uint16_t ambrisa = 0;
    bool realTimeOn = false;
    bool realTimeSupported = false;
    bool peakPower = false;
    bool preset = false;  // the Video and Audio preset
    bool ledOff = false;
    bool smoothTray = false;
    bool bdrHighSpeed = false;
    int bdWriteMode = 0;
    int dvdWriteMode = 0;
    int speedLimit = 0;

    bool operator==(const S_SETTINGS_SNAPSHOT&) const = default;
};

// Sends the queries the settings pages send (one READ BUFFER each).
S_SETTINGS_SNAPSHOT ReadSettingsSnapshot(ScsiDevice& device);

// The "settings" object of settings --json (the keys apply takes).
nlohmann::ordered_json SettingsJson(const S_SETTINGS_SNAPSHOT& settings);

// "off", "master" or "perfect".
const char* AmbrisaModeName(std::uint16_t mode);

}  // namespace cli

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SettingNames.h"

#include "drive/DriveSettings.h"

namespace cli {

// Maps reading-mode codes, list entries and switch states to the fixed words that the command line
// prints and compares; the results are string literals, so nobody frees them.
const char* ReadingModeName(std::uint16_t mode) {
    switch (mode) {
        case kReadingModePersistentQuiet:
            return "persistent-quiet";
        case kReadingModeOff:
            return "off";
        case kReadingModePerformance:
            return "performance";
        default:
            return "quiet";
    }
}

// An entry other than the two listed reads as "off".
const char* ReadingSelectionName(int selection) {
    switch (selection) {
        case kReadingSelectionHighSpeed:
            return "high-speed";
        case kReadingSelectionQuietFeature:
            return "advanced-quiet";
        default:
            return "off";
    }
}

const char* OnOff(bool on) {
    return on ? "on" : "off";
}

}  // namespace cli

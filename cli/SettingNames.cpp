// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SettingNames.h"

#include "drive/DriveSettings.h"

namespace cli {

const char* ReadingModeName(std::uint16_t mode) {
    switch (mode) {
        case READING_MODE_PERSISTENT_QUIET:
            return "persistent-quiet";
        case READING_MODE_OFF:
            return "off";
        case READING_MODE_PERFORMANCE:
            return "performance";
        default:
            return "quiet";
    }
}

const char* ReadingSelectionName(int selection) {
    switch (selection) {
        case READING_SELECTION_HIGH_SPEED:
            return "high-speed";
        case READING_SELECTION_QUIET_FEATURE:
            return "advanced-quiet";
        default:
            return "off";
    }
}

}  // namespace cli

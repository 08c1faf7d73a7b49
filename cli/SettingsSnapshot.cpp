// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SettingsSnapshot.h"

#include "cli/SettingNames.h"
#include "drive/DiscQueries.h"
#include "drive/DriveSettings.h"
#include "pages/settings/DialogSettingM07R.h"

namespace cli {

// Collects the drive's settings into one plain structure and turns that structure into JSON, so
// that querying the device and presenting the result stay separate. ReadSettingsSnapshot is the
// only part that touches the device; SettingsJson works from the stored values and borrows its
// words from the naming functions. The queries run one after another, so the snapshot is not a
// single atomic reading.
S_SETTINGS_SNAPSHOT ReadSettingsSnapshot(ScsiDevice& device) {
    S_SETTINGS_SNAPSHOT settings;
    settings.readingMode = GetReadingMode(device);
    settings.selection = GetReadingModeSelection(device);
    settings.ambrisa = GetAmbrisaMode(device);
    settings.realTimeOn = IsRealTimeAmbrisaOn(device);
    settings.realTimeSupported = IsRealTimeAmbrisaSupported(device);
    settings.peakPower = IsPeakPowerReducerOn(device);
    settings.preset = IsVideoAudioPreset(device);
    settings.ledOff = IsLedOffOn(device);
    settings.smoothTray = IsSmoothTrayLoadingOn(device);
    settings.bdrHighSpeed = IsBdrHighSpeedRecordingOn(device);
    settings.bdWriteMode = GetBdWriteMode(device);
    settings.dvdWriteMode = GetDvdWriteMode(device);
    settings.speedLimit = GetSpeedLimitState(device);
    return settings;
}

// The ordered type keeps the keys in the sequence written here. Without Real Time support,
// realTimeAmbrisa is null whatever realTimeOn holds, so a reader can tell "off" from "not
// available".
nlohmann::ordered_json SettingsJson(const S_SETTINGS_SNAPSHOT& settings) {
    using json = nlohmann::ordered_json;
    return {
        {"readingMode", ReadingModeName(settings.readingMode)},
        {"readingModeSelection", ReadingSelectionName(settings.selection)},
        {"ambrisa", AmbrisaModeName(settings.ambrisa)},
        {"realTimeAmbrisa", settings.realTimeSupported ? json(settings.realTimeOn) : json(nullptr)},
        {"realTimeAmbrisaSupported", settings.realTimeSupported},
        {"peakPowerReducer", settings.peakPower},
        {"videoAudioMode", settings.preset},
        {"ledOff", settings.ledOff},
        {"smoothTrayLoading", settings.smoothTray},
        {"bdrHighSpeedRecording", settings.bdrHighSpeed},
        {"bdWriteMode", settings.bdWriteMode},
        {"dvdWriteMode", settings.dvdWriteMode},
        {"speedLimitState", settings.speedLimit},
    };
}

// A code that is neither master nor perfect reads as "off".
const char* AmbrisaModeName(std::uint16_t mode) {
    switch (mode) {
        case kAmbrisaMaster:
            return "master";
        case kAmbrisaPerfect:
            return "perfect";
        default:
            return "off";
    }
}

}  // namespace cli

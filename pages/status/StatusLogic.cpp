// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/status/StatusLogic.h"

#include <array>
#include <cstdio>

#include "drive/DriveSettings.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

int ComputeQualityLevel(const AmbrisaCounters& counters) {
    if (counters.transferredSectorCount == 0) {
        return 0;
    }
    const double ratio = static_cast<double>(counters.errorSectorCount) /
                         static_cast<double>(counters.transferredSectorCount);
    if (ratio == 0.0) {
        return 0;
    }
    constexpr std::array<double, 7> kBounds = {0.000125,  0.00025,   0.000525, 0.001155,
                                               0.0026565, 0.0079695, 0.031878};
    for (std::size_t i = 0; i < kBounds.size(); ++i) {
        if (ratio < kBounds[i]) {
            return static_cast<int>(i) + 1;
        }
    }
    return 8;
}

std::uint32_t QualityWordId(int level) {
    if (level <= 0)
        return IDS_QUALITY_PERFECT;
    if (level == 1)
        return IDS_QUALITY_BETTER;
    if (level == 2)
        return IDS_QUALITY_GOOD;
    if (level <= 5)
        return IDS_QUALITY_NOT_GOOD;
    if (level <= 7)
        return IDS_QUALITY_BAD;
    return IDS_QUALITY_FATAL;
}

std::uint32_t IndicatorLevelColour(int level) {
    if (level >= 6)
        return 0xFF0000;
    if (level >= 3)
        return 0xFFFF00;
    return 0x00FF00;
}

std::uint32_t QualityWordColour(int level) {
    return level >= 8 ? 0xFF0000 : 0x000000;
}

std::string IndicatorLevelText(int level) {
    const std::string format(resources::LoadStringText(IDS_A11Y_INDICATOR_LEVEL));
    char text[64];
    std::snprintf(text, sizeof text, format.c_str(), level, 8);
    return text;
}

std::string FormatTimeCode(std::uint32_t frames) {
    const std::uint32_t minutes = (frames / 4500) & 0xFF;
    const std::uint32_t seconds = (frames % 4500) / 75;
    const std::uint32_t rest = frames % 75;
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", minutes, seconds, rest);
    return text;
}

S_DISC_INFORMATION ReadDiscInformationRows(ScsiDevice& device) {
    S_DISC_INFORMATION info = ReadDiscRowsBeforeSpeedLimit(device);
    if (info.discPresent) {
        info.speedLimited = ReadSpeedLimitNotice(device);
    }
    return info;
}

bool ReadSpeedLimitNotice(ScsiDevice& device) {
    return GetSpeedLimitState(device) == 1;
}

S_DISC_INFORMATION ReadDiscRowsBeforeSpeedLimit(ScsiDevice& device) {
    S_DISC_INFORMATION info;
    info.code = GetDiscTypeCode(device);
    if (info.code != kDiscTypeNone) {
        info.discPresent = true;
        info.typeName = DiscTypeName(info.code);
        // The status asks the drive: once, for the id and its text.
        info.statusTextId = DiscStatusTextId(device, info.code);
        info.statusText = resources::LoadString(info.statusTextId);
        info.sessions = std::to_string(static_cast<std::uint16_t>(GetSessionCount(device)));
        info.tracks = std::to_string(static_cast<std::uint16_t>(GetTrackCount(device)));
        info.mediaIdentifier = FormatMediaIdentifier(device);
    }
    return info;
}

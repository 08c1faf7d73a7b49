// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the status page shows, computed without any window: the quality level of the real-time
// read recovery counters, the time code, and the disc information rows.
#include <cstdint>
#include <string>

#include "drive/DiscQueries.h"

// 0 (no errors) to 8 from the ratio of error sectors to transferred sectors.
int ComputeQualityLevel(const AmbrisaCounters& counters);
// String id of the quality word of a level: "Perfect" ... "Fatal".
std::uint32_t QualityWordId(int level);

// Colours of a quality level as the status page shows it, 0xRRGGBB: the lit segments of the
// indicator (green up to 2, yellow up to 5, red above) and the quality word (red at the highest
// level, else the text colour, black).
std::uint32_t IndicatorLevelColour(int level);
std::uint32_t QualityWordColour(int level);
// The indicator's level as assistive tools read it: "2 of 8" (lit segments of the eight), in the
// interface's language.
std::string IndicatorLevelText(int level);
// "MM:SS:FF" of a frame count (75 frames a second); minutes wrap at 256.
std::string FormatTimeCode(std::uint32_t frames);

// The disc information group as one poll reads it.
struct S_DISC_INFORMATION {
    bool discPresent = false;
    DiscTypeCode code = kDiscTypeNone;
    std::string typeName;            // row 1
    std::string statusText;          // row 5
    std::uint32_t statusTextId = 0;  // string id of statusText (IDS_DISC_READ_ONLY, ...)
    std::string sessions;            // row 3
    std::string tracks;              // row 4
    std::string mediaIdentifier;     // row 2
    bool speedLimited = false;       // the speed-limit notice is shown
};

// Sends the queries of one poll in the status page's order: the disc type, then (with a disc)
// name, status, sessions, tracks, identifier and the speed-limit state.
S_DISC_INFORMATION ReadDiscInformationRows(ScsiDevice& device);
// The same in two steps, for the page, which writes its rows before it asks for the
// speed-limit state: the queries up to the identifier (speedLimited stays false) ...
S_DISC_INFORMATION ReadDiscRowsBeforeSpeedLimit(ScsiDevice& device);
// ... and the speed-limit state (a disc must be present).
bool ReadSpeedLimitNotice(ScsiDevice& device);

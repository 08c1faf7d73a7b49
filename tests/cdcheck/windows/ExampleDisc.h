// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report's worked example: worst level C, three tracks with levels A, C and B.
#include "cdcheck/model/CdCheckResult.h"

inline void RecordExampleDisc(CInspectionResult& result) {
    S_RAW_DATA sample{};
    sample.isMeasured = 1;
    sample.radius = 30.0;
    sample.track = 2;
    sample.level = kLevelC;
    result.AddSample(sample);
    sample.radius = 40.0;
    sample.track = 3;
    sample.level = kLevelB;
    result.AddSample(sample);
    result.maxTrack = 3;
}

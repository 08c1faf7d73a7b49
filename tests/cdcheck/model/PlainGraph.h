// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result picture drawn as the rules state it, one ellipse per entry that the skip rules
// leave, without any saving: what the test compares DrawInspectionGraph with and the benchmark
// times it against.
#include <vector>

#include "cdcheck/model/CdCheckGrade.h"
#include "cdcheck/model/CdCheckGraph.h"
#include "platform/image/PixelBuffer.h"

inline platform::CPixelBuffer DrawPlainly(const CInspectionResult& result, bool showMarker) {
    using Dot = CInspectionResult::CNgData;
    platform::CPixelBuffer image = GetDiscPicture();
    for (int level : {kLevelB, kLevelC, kLevelD}) {
        const std::vector<Dot>& dots = *result.DotsOfLevel(level);
        for (std::size_t i = 0; i < dots.size(); ++i) {
            const Dot& dot = dots[i];
            if (result.revealPosition < dot.position) {
                continue;
            }
            if (i > 0 && dot.x == dots[i - 1].x && dot.y == dots[i - 1].y) {
                continue;
            }
            image.FillEllipse(dot.x, dot.y, dot.width, dot.height, LevelDotColour(level));
        }
    }
    if (showMarker) {
        image.FillEllipse(result.markerX, result.markerY, result.markerSize.width,
                          result.markerSize.height, kMarkerColour);
    }
    return image;
}

#include "cdcheck/model/CdCheckResult.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cdcheck/model/CdCheckGrade.h"
#include "resources/strings/StringIds.h"

int ClassifySample(const S_RAW_DATA& sample) {
    if (sample.isMeasured == 0) {
        return kLevelD;
    }
    if (sample.hasMetrics != 0 && sample.metricX > kHeavyMetricX &&
        sample.metricY >= kHeavyMetricY) {
        return kLevelD;
    }
    if (sample.secondaryCount > kHeavySecondaryCount) {
        return kLevelD;
    }
    if (sample.secondaryCount >= 1) {
        return kLevelC;
    }
    if (sample.primaryCount > kLightPrimaryCount) {
        return kLevelB;
    }
    return kLevelA;
}

void CInspectionResult::Reset() {
    // Swapping with empty vectors frees the storage, not only the elements.
    std::vector<CNgData>().swap(levelB);
    std::vector<CNgData>().swap(levelC);
    std::vector<CNgData>().swap(levelD);
    worstLevel = kLevelA;
    trackWorstLevel.fill(kLevelA);
    maxTrack = 0;
}

void CInspectionResult::AddSample(const S_RAW_DATA& sample) {
    const double u = PictureRadius(sample.radius);
    const S_PICTURE_POINT point = PicturePoint(u, 0.0);
    const CNgData dot{point.x, point.y, kDotSize, kDotSize, u};
    switch (sample.level) {
        case kLevelB:
            levelB.push_back(dot);
            break;
        case kLevelC:
            levelC.push_back(dot);
            break;
        case kLevelD:
            levelD.push_back(dot);
            break;
        default:
            break;
    }
    worstLevel = std::max(worstLevel, sample.level);
    if (sample.track < kTrackLevelCount) {
        int& entry = trackWorstLevel[sample.track];
        entry = std::max(entry, sample.level);
    }
}

int CInspectionResult::TrackWorstLevel(int track) const {
    if (track < 0 || track >= kTrackLevelCount) {
        return kLevelA;
    }
    return trackWorstLevel[static_cast<std::size_t>(track)];
}

const std::vector<CInspectionResult::CNgData>* CInspectionResult::DotsOfLevel(int level) const {
    switch (level) {
        case kLevelB:
            return &levelB;
        case kLevelC:
            return &levelC;
        case kLevelD:
            return &levelD;
        default:
            return nullptr;
    }
}

CInspectionResult& GetInspectionResult() {
    static CInspectionResult s_result;
    return s_result;
}

namespace {

// Degrees to radians with pi taken as 3.14159, and 38 degrees in the same radians.
constexpr double kRadiansPerDegree = 0.017453277777777776;
constexpr double kTiltRadians = 0.6632245555555555;
constexpr int kCentreX = 152;
constexpr int kCentreY = 80;

// Truncation towards zero; values beyond int (never reached by a disc) saturate and NaN reads
// as 0 instead of being undefined.
int TruncateToInt(double value) {
    if (!(value == value)) {
        return 0;
    }
    constexpr double kMax = std::numeric_limits<int>::max();
    constexpr double kMin = std::numeric_limits<int>::min();
    if (value >= kMax) {
        return std::numeric_limits<int>::max();
    }
    if (value <= kMin) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

}  // namespace

double PictureRadius(double radius) {
    return (radius - 25.0) * 80.0 / 33.0 + 60.0;
}

S_PICTURE_POINT PicturePoint(double u, double theta) {
    static const double s_tilt = std::tan(kTiltRadians);
    const double v = u * 8.5 / 20.0;
    const double angle = theta * kRadiansPerDegree;
    const double cosine = std::cos(angle);
    const int x = TruncateToInt(u * cosine) + kCentreX;
    const int y =
        TruncateToInt(v * std::sin(angle)) - TruncateToInt(v * cosine * s_tilt) + kCentreY;
    return {x, y};
}

const S_LEVEL_GRADE& GetLevelGrade(int level) {
    static constexpr S_LEVEL_GRADE kGrades[] = {
        {kLevelA, IDS_LEVEL_A, IDS_LETTER_A, 0x000000, 0x00000000, IDS_CONDITION_GOOD},
        {kLevelB, IDS_LEVEL_B, IDS_LETTER_B, 0x00F000, 0xFF00F000, IDS_CONDITION_NORMAL},
        {kLevelC, IDS_LEVEL_C, IDS_LETTER_C, 0xFFA500, 0xFFFFA500, IDS_CONDITION_LOW},
        {kLevelD, IDS_LEVEL_D, IDS_LETTER_D, 0xFF0000, 0xFFFF0000, IDS_CONDITION_BAD},
    };
    if (level >= kLevelB && level <= kLevelD) {
        return kGrades[level];
    }
    return kGrades[0];
}

// SPDX-License-Identifier: GPL-3.0-or-later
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
    for (auto& positions : m_dotPositions) {
        std::unordered_map<std::uint64_t, double>().swap(positions);
    }
    worstLevel = kLevelA;
    trackWorstLevel.fill(kLevelA);
    maxTrack = 0;
}

void CInspectionResult::AddSample(const S_RAW_DATA& sample) {
    const double u = PictureRadius(sample.radius);
    const S_PICTURE_POINT point = PicturePoint(u, 0.0);
    const CNgData dot{point.x, point.y, kDotSize, kDotSize, u};
    std::vector<CNgData>* list = nullptr;
    switch (sample.level) {
        case kLevelB:
            list = &levelB;
            break;
        case kLevelC:
            list = &levelC;
            break;
        case kLevelD:
            list = &levelD;
            break;
        default:
            break;
    }
    if (list != nullptr) {
        const std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(point.x))
                                      << 32 |
                                  static_cast<std::uint32_t>(point.y);
        auto& positions = m_dotPositions[static_cast<std::size_t>(sample.level - kLevelB)];
        const auto [found, added] = positions.try_emplace(key, u);
        // An earlier dot there shows whenever this one would (u is not below its position).
        if (added || u < found->second) {
            found->second = std::min(found->second, u);
            list->push_back(dot);
        }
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

namespace {

// A product cut towards zero (0 for a value that is not a number); the sums of these are made
// in double and clamped to int only at the end, so a huge radius cannot overflow them.
double Truncated(double value) {
    return value == value ? std::trunc(value) : 0.0;
}

}  // namespace

S_PICTURE_POINT PicturePoint(double u, double theta) {
    static const double s_tilt = std::tan(kTiltRadians);
    const double v = u * 8.5 / 20.0;
    const double angle = theta * kRadiansPerDegree;
    const double cosine = std::cos(angle);
    const int x = TruncateToInt(Truncated(u * cosine) + kCentreX);
    const int y =
        TruncateToInt(Truncated(v * std::sin(angle)) - Truncated(v * cosine * s_tilt) + kCentreY);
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

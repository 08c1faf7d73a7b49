// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result model of a CD check: the measurement sample and its defect level, the one
// process-wide record of defect dots and worst levels, and the projection that places a disc
// radius on the picture of the disc. The model has no lock of its own: while a check runs,
// callers hold the check's lock.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Defect levels of a sample; kLevelA (no defect) is never added to the result.
inline constexpr int kLevelA = -1;
inline constexpr int kLevelB = 1;
inline constexpr int kLevelC = 2;
inline constexpr int kLevelD = 3;

// One measurement sample. The drive fields come from a measurement reply; radius, track,
// level and isMeasured are set by the engine. A value-initialised sample is all zero.
struct S_RAW_DATA {
    std::uint32_t address = 0;         // absolute sector address (LBA + 150)
    std::uint16_t primaryCount = 0;    // first count reported by the drive
    std::uint16_t secondaryCount = 0;  // second count reported by the drive
    std::uint16_t metricX = 0;         // 0xFFFF = not available
    std::uint16_t metricY = 0;         // 0xFFFF = not available
    std::uint8_t hasPosition = 0;      // the reply carried a position field
    std::uint8_t hasMetrics = 0;       // metricX and metricY are both available
    double radius = 0.0;               // mm
    std::uint8_t track = 0;
    int level = 0;
    std::uint8_t isMeasured = 0;  // 0 for the substitute after three failed exchanges
};

// Thresholds of ClassifySample.
inline constexpr std::uint16_t kHeavyMetricX = 1140;       // metricX above this ...
inline constexpr std::uint16_t kHeavyMetricY = 45;         // ... with metricY at least this
inline constexpr std::uint16_t kHeavySecondaryCount = 15;  // above this: level D
inline constexpr std::uint16_t kLightPrimaryCount = 25;    // above this: level B

// The defect level of a sample: kLevelA, kLevelB, kLevelC or kLevelD.
int ClassifySample(const S_RAW_DATA& sample);

// Width and height of a box on the picture.
struct S_PICTURE_SIZE {
    int width = 0;
    int height = 0;
};

// A point on the picture of the disc.
struct S_PICTURE_POINT {
    int x = 0;
    int y = 0;
    friend bool operator==(const S_PICTURE_POINT&, const S_PICTURE_POINT&) = default;
};

// Size of a defect dot.
inline constexpr int kDotSize = 6;
// Reveal position that shows every dot up to 58 mm.
inline constexpr double kRevealAll = 140.0;
// Track numbers below this have a worst-level entry.
inline constexpr int kTrackLevelCount = 100;

class CInspectionResult {
public:
    // One defect dot on the picture.
    struct CNgData {
        int x = 0;  // bounding box, left edge
        int y = 0;  // bounding box, top edge
        int width = 0;
        int height = 0;
        double position = 0.0;  // picture radius u; drawn only when revealPosition >= position
    };

    // Dots of level B, C and D, in the order added.
    std::vector<CNgData> levelB;
    std::vector<CNgData> levelC;
    std::vector<CNgData> levelD;
    // Highest level added for the whole disc; kLevelA (-1) after Reset when nothing was added.
    int worstLevel = 0;
    // Highest level added per track number 0 to 99; -1 after Reset. Higher tracks are dropped.
    std::array<int, kTrackLevelCount> trackWorstLevel{};
    // Highest track number measured; raised by the engine.
    int maxTrack = 0;
    // Dots whose position is above this are hidden.
    double revealPosition = kRevealAll;
    // Bounding box of the animated pickup marker.
    int markerX = 0;
    int markerY = 0;
    S_PICTURE_SIZE markerSize{10, 10};

    // Empties the three lists, sets worstLevel and every trackWorstLevel entry to -1 and
    // maxTrack to 0; revealPosition and the marker keep their values.
    void Reset();
    // Appends one dot for the sample's radius to the list of its level (nothing for another
    // level) and raises worstLevel and, for track < 100, trackWorstLevel[track]. A dot at the
    // point of an earlier dot of its level that shows no later is left out: it would add
    // nothing to the picture, and the lists stay bounded while a drive repeats one position.
    void AddSample(const S_RAW_DATA& sample);
    // trackWorstLevel[track], or kLevelA for a track number outside the table.
    int TrackWorstLevel(int track) const;
    // The list of a level (1, 2 or 3), or nullptr for another level.
    const std::vector<CNgData>* DotsOfLevel(int level) const;

private:
    // Per level B, C, D: the lowest position of a dot added at each picture point.
    std::array<std::unordered_map<std::uint64_t, double>, 3> m_dotPositions;
};

// The process-wide result, created on first use with the values given above.
CInspectionResult& GetInspectionResult();

// Picture radius of a disc radius in mm: (r - 25) x 80 / 33 + 60 (25 mm -> 60, 58 mm -> 140).
double PictureRadius(double radius);
// Picture point of picture radius u at angle theta in degrees, with each product truncated
// towards zero on its own: x = trunc(u cos) + 152, y = trunc(v sin) - trunc(v cos tan 38) + 80,
// v = u x 8.5 / 20.
S_PICTURE_POINT PicturePoint(double u, double theta);

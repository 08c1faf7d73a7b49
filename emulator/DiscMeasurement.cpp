// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulator/DiscMeasurement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace emu {

namespace {

// 25 mm is 25600 units of 1/1024 mm, and 25600 squared is 655360000. The factor below converts mm²
// to the same squared units.
constexpr double kStartArea = 655360000.0;  // (25 mm in 1/1024 mm)^2
constexpr double kUnitsPerMm2 = 1048576.0;
// A clean disc's figures change every 150 sectors (two seconds of audio).
constexpr std::uint32_t kCleanDiscStepSectors = 150;
constexpr double kPi = 3.1415926535;

// Rounds to the nearest whole figure and clamps it to 32 bits before the cast, which is undefined
// for values out of range. The negated comparison also turns NaN into 0.
std::uint32_t Figure(double value, double scale) {
    const double raw = std::round(value * scale);
    if (!(raw > 0.0)) {
        return 0;
    }
    return raw >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(raw);
}

}  // namespace

std::uint32_t CalibrationFigure1(const S_DISC_MEASUREMENT& measurement) {
    return Figure(measurement.f1, 16384.0);
}

std::uint32_t CalibrationFigure2(const S_DISC_MEASUREMENT& measurement) {
    return Figure(measurement.f2, 8192.0);
}

// Dividing by 75 goes from a second to a sector. Dividing by pi lets AddressAtRadius work with
// plain squared radii.
double MeasuredAreaPerSector(const S_DISC_MEASUREMENT& measurement) {
    const double f1 = CalibrationFigure1(measurement) / 16384.0;
    const double f2 = CalibrationFigure2(measurement) / 8192.0;
    return f1 * f2 / 75.0 / kPi * kUnitsPerMm2;
}

std::uint32_t AddressAtRadius(double areaPerSector, double radius) {
    const double area = radius * radius * kUnitsPerMm2;
    // Written as negations so that NaN also returns 0; a zero area per sector would otherwise
    // divide by zero.
    if (!(area >= kStartArea) || !(areaPerSector > 0.0)) {
        return 0;
    }
    // At 30 mm the squared radius is 943718400 units, 288358400 beyond the start. With 8500 units
    // per sector that gives address 33924.
    const double sectors = std::floor((area - kStartArea) / areaPerSector);
    return sectors >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(sectors);
}

CMeasurementMap::CMeasurementMap(const S_DISC_MEASUREMENT& measurement) {
    const double areaPerSector = MeasuredAreaPerSector(measurement);
    for (const S_MEASUREMENT_DEFECT& defect : measurement.defects) {
        S_RANGE range;
        range.defect = defect;
        if (defect.byRadius) {
            range.first = AddressAtRadius(areaPerSector, defect.fromRadius);
            range.last = AddressAtRadius(areaPerSector, defect.toRadius);
        } else {
            // LBAs need the offset to become absolute addresses; the radius results above already
            // are absolute.
            range.first = defect.firstLba + wire::kAbsoluteAddressOffset;
            range.last = defect.lastLba + wire::kAbsoluteAddressOffset;
        }
        m_ranges.push_back(range);
    }
}

S_MEASUREMENT_VALUES CMeasurementMap::ValuesFor(std::uint32_t first, std::uint32_t last) const {
    // A clean disc: a few corrected frames, measures well inside their limits.
    const std::uint32_t step = last / kCleanDiscStepSectors;
    S_MEASUREMENT_VALUES values;
    // The clean values depend only on the end of the range, so repeating a request gives the same
    // reply. For last = 15000 the step is 100, giving a primary count of 2, metricX 430 and
    // metricY 22.
    values.primaryCount = static_cast<std::uint16_t>(step % 7);
    values.secondaryCount = 0;
    values.metricX = static_cast<std::uint16_t>(420 + step % 90);
    values.metricY = static_cast<std::uint16_t>(18 + step % 12);
    for (const S_RANGE& range : m_ranges) {
        // Both ranges include their ends, so sharing a single address is enough to count as
        // touched.
        if (range.first > last || range.last < first) {
            continue;
        }
        const S_MEASUREMENT_DEFECT& defect = range.defect;
        // Overlapping defects do not add up; the highest value wins. A metric the defect leaves
        // unset counts as 0 and so keeps the clean value.
        values.primaryCount = std::max(values.primaryCount, defect.primaryCount);
        values.secondaryCount = std::max(values.secondaryCount, defect.secondaryCount);
        values.metricX = std::max(values.metricX, defect.metricX.value_or(0));
        values.metricY = std::max(values.metricY, defect.metricY.value_or(0));
        // One touched defect without a position is enough to clear it for the whole reply.
        values.position = values.position && defect.position;
    }
    return values;
}

}  // namespace emu

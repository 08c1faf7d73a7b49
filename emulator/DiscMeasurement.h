// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurement side of an emulated CD: the calibration figures and the geometry they stand
// for, and the defect map that gives each measurement reply its counts.
#include <cstdint>
#include <vector>

#include "emulator/EmulatorProfile.h"

namespace emu {

// The calibration figures as the drive sends them (bytes 3-6 and 7-10 of the 0xE0 reply).
std::uint32_t CalibrationFigure1(const S_DISC_MEASUREMENT& measurement);  // F1 x 16384
std::uint32_t CalibrationFigure2(const S_DISC_MEASUREMENT& measurement);  // F2 x 8192
// The disc's area per sector in (1/1024 mm)^2, from the figures as sent, so that it equals what
// a check calibrates from them.
double MeasuredAreaPerSector(const S_DISC_MEASUREMENT& measurement);
// Absolute sector address (LBA + 150) at a radius in mm (0 inside 25 mm).
std::uint32_t AddressAtRadius(double areaPerSector, double radius);

// What one measurement reply reports.
struct S_MEASUREMENT_VALUES {
    std::uint16_t primaryCount = 0;
    std::uint16_t secondaryCount = 0;
    std::uint16_t metricX = 0;
    std::uint16_t metricY = 0;
    bool position = true;
};

// The defects of a disc as absolute address ranges.
class CMeasurementMap {
public:
    CMeasurementMap() = default;
    explicit CMeasurementMap(const S_DISC_MEASUREMENT& measurement);

    // The values of a reply that measured the absolute addresses first to last: the clean
    // disc's values (low counts that vary a little along the disc), raised to the highest
    // values of the defects the range touches.
    S_MEASUREMENT_VALUES ValuesFor(std::uint32_t first, std::uint32_t last) const;

private:
    struct S_RANGE {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        S_MEASUREMENT_DEFECT defect;
    };
    std::vector<S_RANGE> m_ranges;
};

}  // namespace emu

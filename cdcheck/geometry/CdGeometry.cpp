// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/geometry/CdGeometry.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace {
// Written by the calibration on the check's worker, read by the worker, the animation and the
// emulated drive; atomic so a reader never sees a torn value.
std::atomic<double> g_areaPerSector{kDefaultAreaPerSector};

// Radii are kept in 1/1024 mm, so areas in (1/1024 mm)^2.
constexpr double kUnitsPerMm = 1024.0;
constexpr double kSquareUnitsPerMm2 = kUnitsPerMm * kUnitsPerMm;
// An audio CD plays 75 sectors a second.
constexpr double kSectorsPerSecond = 75.0;
// Pi to ten places, and the operations in this order: the coefficient must come out exact.
constexpr double kPi = 3.1415926535;
}  // namespace

double GetAreaPerSector() {
    return g_areaPerSector.load(std::memory_order_relaxed);
}

bool IsUsableAreaPerSector(double areaPerSector) {
    return std::isfinite(areaPerSector) && areaPerSector > 0.0;
}

bool SetAreaPerSector(double areaPerSector) {
    if (!IsUsableAreaPerSector(areaPerSector)) {
        return false;
    }
    g_areaPerSector.store(areaPerSector, std::memory_order_relaxed);
    return true;
}

double CalibratedAreaPerSector(double f1, double f2) {
    return f1 * f2 / kSectorsPerSecond / kPi * kSquareUnitsPerMm2;
}

double SectorToRadius(std::uint32_t address) {
    return SectorToRadius(address, GetAreaPerSector());
}

double SectorToRadius(std::uint32_t address, double areaPerSector) {
    return std::sqrt(areaPerSector * static_cast<double>(address) + startArea) / kUnitsPerMm;
}

std::uint32_t RadiusToSector(double radius) {
    return RadiusToSector(radius, GetAreaPerSector());
}

std::uint32_t RadiusToSector(double radius, double areaPerSector) {
    const double area = radius * radius * kSquareUnitsPerMm2;
    if (!(area >= startArea)) {  // also catches NaN
        return 0;
    }
    const double sectors = std::floor((area - startArea) / areaPerSector);
    constexpr double kMaxAddress = std::numeric_limits<std::uint32_t>::max();
    if (sectors >= kMaxAddress) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(sectors);
}

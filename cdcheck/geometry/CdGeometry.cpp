#include "cdcheck/geometry/CdGeometry.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace {
// Written by the calibration on the check's worker, read by the worker, the animation and the
// emulated drive; atomic so a reader never sees a torn value.
std::atomic<double> g_areaPerSector{kDefaultAreaPerSector};
}  // namespace

double GetAreaPerSector() {
    return g_areaPerSector.load(std::memory_order_relaxed);
}

bool SetAreaPerSector(double areaPerSector) {
    if (!std::isfinite(areaPerSector) || areaPerSector <= 0.0) {
        return false;
    }
    g_areaPerSector.store(areaPerSector, std::memory_order_relaxed);
    return true;
}

double CalibratedAreaPerSector(double f1, double f2) {
    return f1 * f2 / 75.0 / 3.1415926535 * 1048576.0;
}

double SectorToRadius(std::uint32_t address) {
    return std::sqrt(GetAreaPerSector() * static_cast<double>(address) + startArea) / 1024.0;
}

std::uint32_t RadiusToSector(double radius) {
    const double area = radius * radius * 1048576.0;
    if (!(area >= startArea)) {  // also catches NaN
        return 0;
    }
    const double sectors = std::floor((area - startArea) / GetAreaPerSector());
    constexpr double kMaxAddress = std::numeric_limits<std::uint32_t>::max();
    if (sectors >= kMaxAddress) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(sectors);
}

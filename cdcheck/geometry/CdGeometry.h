// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CD geometry: converts between absolute sector addresses (LBA + 150) and disc radii in mm.
// The pitch of the spiral is one coefficient, the area one sector occupies, which a check
// calibrates from the drive. The program keeps the last one for its whole life; a running check
// works with its own copy and hands it back when it ends.
#include <cstdint>

// 25 mm start radius squared, in (1/1024 mm)^2.
inline constexpr double startArea = 655360000.0;
// Coefficient before any calibration (a disc with F1 x F2 = 1.68).
inline constexpr double kDefaultAreaPerSector = 7476.495202;

// The current coefficient, in (1/1024 mm)^2 per sector.
double GetAreaPerSector();
// Replaces the coefficient. A value that is not finite and positive would make every radius
// meaningless, so it is refused and the previous value kept; returns whether it was taken.
bool SetAreaPerSector(double areaPerSector);
// Whether a coefficient is one that SetAreaPerSector takes.
bool IsUsableAreaPerSector(double areaPerSector);

// The coefficient of a calibration reply: F1 x F2 / 75 / 3.1415926535 x 1048576, in that order.
double CalibratedAreaPerSector(double f1, double f2);

// Radius in mm of an absolute sector address, with the program's coefficient or a given one.
double SectorToRadius(std::uint32_t address);
double SectorToRadius(std::uint32_t address, double areaPerSector);
// Absolute sector address at a radius in mm; 0 inside the start radius, saturating at the
// largest address for radii beyond any disc.
std::uint32_t RadiusToSector(double radius);
std::uint32_t RadiusToSector(double radius, double areaPerSector);

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/geometry/CdGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the conversion between sector addresses and disc radii, in which the squared radius grows
// linearly with the address from 25.0 at sector 0. The coefficient behind it is shared state set
// through a free function, so the fixture puts the default back before and after each test; the
// calibration test leaves another value behind.
class CdGeometryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SetAreaPerSector(kDefaultAreaPerSector)); }
    void TearDown() override { SetAreaPerSector(kDefaultAreaPerSector); }
};

TEST_F(CdGeometryTest, DefaultCoefficientGivesKnownRadii) {
    EXPECT_DOUBLE_EQ(GetAreaPerSector(), 7476.495202);
    EXPECT_DOUBLE_EQ(startArea, 25.0 * 25.0 * 1048576.0);
    EXPECT_DOUBLE_EQ(SectorToRadius(0), 25.0);
    // 150 x 7476.495202 / 1048576 is about 1.0695, and the root of 625 + 1.0695 is 25.0214.
    EXPECT_NEAR(SectorToRadius(150), 25.0214, 5e-5);
    EXPECT_NEAR(SectorToRadius(333150), 54.776, 5e-4);
}

TEST_F(CdGeometryTest, RadiusToSectorFloorsAndClampsBelowStart) {
    struct Case {
        double radius;
        std::uint32_t sector;
    };
    // Radius 30 gives (900 - 625) x 1048576 / 7476.495202, about 38568.67, so rounding to nearest
    // would fail here.
    const Case cases[] = {
        {25.0, 0}, {24.0, 0}, {0.0, 0}, {30.0, 38568}, {25.0214, 150},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RadiusToSector(c.radius), c.sector) << "radius " << c.radius;
    }
    EXPECT_EQ(RadiusToSector(std::numeric_limits<double>::quiet_NaN()), 0u);
    // The unclamped quotient is about 1.4e20, far beyond 32 bits.
    EXPECT_EQ(RadiusToSector(1e9), std::numeric_limits<std::uint32_t>::max());
}

TEST_F(CdGeometryTest, RadiusToSectorInvertsSectorToRadius) {
    for (std::uint32_t address = 0; address < 400000; address += 997) {
        const std::uint32_t back = RadiusToSector(SectorToRadius(address));
        // The square root may round slightly low, and flooring then lands one sector short, but
        // never one too far.
        EXPECT_TRUE(back == address || back + 1 == address) << address << " -> " << back;
    }
}

TEST_F(CdGeometryTest, CalibrationFormulaAndSetter) {
    // The default coefficient is that of a disc with F1 x F2 = 1.68.
    EXPECT_NEAR(CalibratedAreaPerSector(1.68, 1.0), kDefaultAreaPerSector, 1e-3);
    EXPECT_NEAR(CalibratedAreaPerSector(1.2, 1.4), kDefaultAreaPerSector, 1e-3);
    EXPECT_DOUBLE_EQ(CalibratedAreaPerSector(2.0, 1.0), 2.0 / 75.0 / 3.1415926535 * 1048576.0);

    ASSERT_TRUE(SetAreaPerSector(CalibratedAreaPerSector(2.0, 1.0)));
    EXPECT_GT(SectorToRadius(333150), 56.0);  // a denser spiral reaches further out
    EXPECT_EQ(RadiusToSector(25.0), 0u);

    // This is the calibrated value, not the default, so a refusal that fell back to the default
    // would show.
    const double kept = GetAreaPerSector();
    for (double refused : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(SetAreaPerSector(refused)) << refused;
        EXPECT_DOUBLE_EQ(GetAreaPerSector(), kept);
    }
}

}  // namespace

#include "media/BuiltinLook.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace marlox {
namespace {

TEST(BuiltinLook, RawValuesAndNames) {
    ASSERT_EQ(BuiltinLooks::allCases.size(), 6u);
    for (const auto look : BuiltinLooks::allCases) EXPECT_EQ(builtinLookFromRawValue(rawValue(look)), look);
    EXPECT_EQ(builtinLookFromRawValue("SonySLog3"), std::nullopt);
    EXPECT_EQ(builtinLookFromRawValue(""), std::nullopt);
    EXPECT_EQ(BuiltinLooks::displayName(BuiltinLook::arriLogC3), "ARRI LogC3");
    EXPECT_EQ(BuiltinLooks::reportName(BuiltinLook::arriLogC3), "ARRI LogC3 (EI800) / AWG → Rec.709");
}

// Each curve at its break points takes the branch the makers publish, and 18% grey lands near 0.18.
TEST(BuiltinLook, DecodeBranchesAtTheBreakPoints) {
    struct Case {
        BuiltinLook look;
        double code;
        double expected;
    };
    const Case cases[] = {
        {BuiltinLook::sonySLog3, 171.2102946929 / 1023, std::pow(10.0, (171.2102946929 - 420) / 261.5) * 0.19 - 0.01},
        {BuiltinLook::arriLogC3, 0.149657834105, (0.149657834105 - 0.092809) / 5.367655},
        {BuiltinLook::panasonicVLog, 0.181, std::pow(10.0, (0.181 - 0.598206) / 0.241514) - 0.00873},
        {BuiltinLook::canonCLog3, 0.097465473, (std::pow(10.0, (0.12783901 - 0.097465473) / 0.36726845) - 1) / -14.98325},
        {BuiltinLook::canonCLog3, 0.15277891, (std::pow(10.0, (0.15277891 - 0.12240537) / 0.36726845) - 1) / 14.98325},
        {BuiltinLook::redLog3G10, 0.0, -0.01},
        {BuiltinLook::redLog3G10, -0.1, -0.1 / 15.1927 - 0.01},
        {BuiltinLook::blackmagicGen5, 0.13388378308667,
         std::exp((0.13388378308667 - 0.5300133392291939) / 0.08692876065491224) - 0.005494072432257808},
        // Grey cards at their published code values.
        {BuiltinLook::sonySLog3, 420.0 / 1023, 0.18},
        {BuiltinLook::arriLogC3, 0.391006842, 0.18},
        {BuiltinLook::panasonicVLog, 0.423311448, 0.18},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(BuiltinLooks::decode(c.look, c.code), c.expected, 1e-6) << rawValue(c.look) << " at " << c.code;
    for (const auto look : BuiltinLooks::allCases) EXPECT_LT(BuiltinLooks::decode(look, 0.0), 0.0) << rawValue(look);
}

TEST(BuiltinLook, CubeSizesAndLatticeOrder) {
    const std::pair<std::int64_t, std::size_t> sizes[] = {{-3, 8}, {0, 8}, {1, 8}, {2, 8}, {3, 27}};
    for (const auto& [size, entries] : sizes) {
        EXPECT_EQ(BuiltinLooks::makeCube(BuiltinLook::sonySLog3, size).table.size(), entries) << size;
        EXPECT_EQ(BuiltinLooks::makeACESCube(BuiltinLook::sonySLog3, size).table.size(), entries) << size;
    }
    const auto cube = BuiltinLooks::makeCube(BuiltinLook::arriLogC3, 5);
    EXPECT_EQ(cube.size, 5);
    EXPECT_TRUE(cube.hasUnitDomain());
    EXPECT_EQ(cube.title, "ARRI LogC3 (EI800) / AWG → Rec.709");
    EXPECT_EQ(BuiltinLooks::makeACESCube(BuiltinLook::arriLogC3, 2).title,
              "ARRI LogC3 → ACES 1.3 RRT + ODT.Academy.Rec709_100nits_dim (Rec.709 D65 100 nit, BT.1886)");
    // Code 0 decodes below black.
    EXPECT_EQ(cube.table[0], (CubeLUT::RGB{0, 0, 0}));
    // Red fastest: entry 1 is red index 1 alone, so red leads; entry 5 is green index 1 alone.
    EXPECT_GT(cube.table[1][0], cube.table[1][1]);
    EXPECT_GT(cube.table[5][1], cube.table[5][0]);
    EXPECT_GT(cube.table[25][2], cube.table[25][0]);
    // Full code on every channel is far above white and rolls off to exactly 1.
    EXPECT_EQ(cube.table.back(), (CubeLUT::RGB{1, 1, 1}));
}

TEST(BuiltinLook, EveryEntryOfBothCubesIsADisplayValue) {
    for (const auto look : BuiltinLooks::allCases) {
        for (const auto& cube : {BuiltinLooks::makeCube(look, 9), BuiltinLooks::makeACESCube(look, 9)}) {
            ASSERT_EQ(cube.table.size(), 729u);
            for (const auto& e : cube.table)
                for (const float v : e) ASSERT_TRUE(v >= 0 && v <= 1) << rawValue(look) << " " << cube.title << " " << v;
        }
    }
}

// A camera's grey card decodes to 0.18 and its white maps onto the ACES white (rows sum to one).
TEST(BuiltinLook, GreyCardsStayNeutralGrey) {
    const std::pair<BuiltinLook, double> greys[] = {
        {BuiltinLook::sonySLog3, 420.0 / 1023}, {BuiltinLook::arriLogC3, 0.391006842},
        {BuiltinLook::panasonicVLog, 0.423311448}};
    for (const auto& [look, code] : greys) {
        EXPECT_NEAR(BuiltinLooks::decode(look, code), 0.18, 1e-6);
        const auto m = BuiltinLooks::acesMatrix(look);
        for (const auto& row : m) EXPECT_NEAR(row[0] + row[1] + row[2], 1.0, 1e-9) << rawValue(look);
    }
}

}  // namespace
}  // namespace marlox

#include "kit/StageGrain.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace marlox::kit;

namespace {
std::string sha256(const std::vector<std::uint8_t>& bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}
}  // namespace

TEST(MinimalStandardRandom, MatchesThePublishedCheckValue) {
    MinimalStandardRandom random(1);
    EXPECT_EQ(random.next(), 16807);
    EXPECT_EQ(random.next(), 282475249);  // 16807²
    std::int32_t value = 0;
    for (int i = 3; i <= 10000; ++i) value = random.next();
    EXPECT_EQ(value, 1043618065);
}

TEST(MinimalStandardRandom, SeedsOutsideTheStateRangeAreBroughtIn) {
    struct Case {
        std::int32_t seed;
        std::int32_t sameAs;
    };
    const Case cases[] = {
        {0, 1},
        {-5, 6},
        {std::numeric_limits<std::int32_t>::max(), 2147483646},
        // 1 − seed does not fit in 32 bits here; it is lowered like any seed past the range.
        {std::numeric_limits<std::int32_t>::min(), 2147483646},
        {-2147483646, 2147483646},
    };
    for (const auto& c : cases) {
        MinimalStandardRandom a(c.seed), b(c.sameAs);
        for (int i = 0; i < 3; ++i) {
            const std::int32_t va = a.next();
            EXPECT_EQ(va, b.next()) << c.seed;
            EXPECT_GT(va, 0) << c.seed;
        }
    }
}

TEST(StageGrain, TablesOfTheStageSeed) {
    const GrainTables tables = makeGrainTables(0);
    std::array<bool, 256> seen{};
    for (int k = 0; k < 256; ++k) seen[tables.permutation[k]] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256) << "the shuffle keeps a permutation";
    for (int k = 256; k < GrainTables::entries; ++k) EXPECT_EQ(tables.permutation[k], tables.permutation[k - 256]);
    for (const auto& gradients : tables.gradients) {
        for (int k = 0; k < GrainTables::entries; ++k) {
            EXPECT_NEAR(std::hypot(gradients[k][0], gradients[k][1]), 1.0, 1e-12) << k;
            EXPECT_EQ(gradients[k], gradients[k % 256]);
        }
    }
    // The first two draws from state 1 are 16807 and 16807²: (16807 mod 512 − 256) / 256 and so on.
    const double a = (16807 % 512 - 256) / 256.0, b = (282475249 % 512 - 256) / 256.0;
    EXPECT_DOUBLE_EQ(tables.gradients[0][0][0], a / std::hypot(a, b));
    EXPECT_DOUBLE_EQ(tables.gradients[0][0][1], b / std::hypot(a, b));
}

TEST(StageGrain, NoiseVanishesOnTheLatticeAndStaysSmall) {
    const GrainTables tables = makeGrainTables(0);
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_DOUBLE_EQ(grainNoise(tables, channel, 3, 7), 0);
        for (double x = 0.05; x < 6; x += 0.37) EXPECT_LE(std::abs(grainNoise(tables, channel, x, x * 0.7)), 1.0) << x;
    }
}

TEST(StageGrain, TheStageTextureIsByteExact) {
    const auto pixels = makeGrainPixels(140, 2, 0);
    ASSERT_EQ(pixels.size(), 280u * 280u * 4u);
    EXPECT_EQ(sha256(pixels), "291bee32e308f4de8e626390b8401854ac4cfaa4ae4d6ee323109c921879e31a");
    // The same texture again, and from seed 1, which starts the generator at the same state.
    EXPECT_EQ(makeGrainPixels(140, 2, 0), pixels);
    EXPECT_EQ(makeGrainPixels(140, 2, 1), pixels);
    EXPECT_NE(makeGrainPixels(140, 2, 2), pixels);
    for (std::size_t p = 0; p < pixels.size(); p += 4)
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(pixels[p + c], pixels[p + 3]) << "premultiplied colour above opacity at " << p / 4;
}

TEST(StageGrain, EdgePixelsBlendWithTheWrappedNeighbour) {
    // A small texture where the wrap is easy to follow: 4 cells per side, 2 pixels per cell.
    EXPECT_EQ(sha256(makeGrainPixels(4, 2, 0)), "8fed87c4ed404dc3d9cbad396091fc345c0b84828d453cba354528ba03941e61");
    struct Case {
        int pixel, size, scale;
        int cell, neighbour;
    };
    const Case cases[] = {
        {0, 140, 2, 0, 139},                             // first pixel row: the last cell row
        {1, 140, 2, 0, 1},       {279, 140, 2, 139, 0},  // last pixel row: cell row 0
        {278, 140, 2, 139, 138}, {4, 3, 3, 1, 0},        // scale 3: pixels 0 and 1 of a cell look back, pixel 2 ahead
        {5, 3, 3, 1, 2},         {0, 3, 1, 0, 2},        // scale 1: every pixel looks back
    };
    for (const auto& c : cases) {
        const GrainCells cells = grainCells(c.pixel, c.size, c.scale);
        EXPECT_EQ(cells.cell, c.cell) << c.pixel << "/" << c.size << "/" << c.scale;
        EXPECT_EQ(cells.neighbour, c.neighbour) << c.pixel << "/" << c.size << "/" << c.scale;
    }
}

TEST(StageGrain, TheImageIsTheBufferAtTwicePointSize) {
    const QImage image = makeGrainImage(140, 2, 0);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(280, 280));
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(140, 140));
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888_Premultiplied);
    const auto pixels = makeGrainPixels(140, 2, 0);
    for (int row : {0, 139, 279}) {
        const auto* line = image.constScanLine(row);
        EXPECT_TRUE(std::equal(line, line + 280 * 4, pixels.begin() + row * 280 * 4)) << row;
    }
    EXPECT_EQ(&grainImage(), &grainImage());
    EXPECT_EQ(grainImage(), image);
    EXPECT_TRUE(makeGrainImage(0, 2, 0).isNull());
}

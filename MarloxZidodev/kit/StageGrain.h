#pragma once
// The faint coloured grain tiled over the stage colour: generated once per process from a fixed
// seed with gradient noise (one field per colour channel and one for opacity), so every run draws
// the same pixels. The builders are pure functions (any thread); grainImage() is built once, under
// a thread-safe one-time initialisation, and then only read.
#include <array>
#include <cstdint>
#include <vector>

#include <QImage>

namespace marlox::kit {

// The minimal-standard multiplicative generator (16807, modulus 2^31 − 1), by Schrage's method.
class MinimalStandardRandom {
public:
    // A seed of 0 or below starts at 1 − seed; the state is kept within 1 … 2^31 − 2.
    explicit MinimalStandardRandom(std::int32_t seed);
    std::int32_t next();

private:
    std::int32_t state_;
};

struct GrainTables {
    static constexpr int entries = 514;  // 256 plus the first 258 again, so no index wraps
    using Gradient = std::array<double, 2>;
    std::array<int, entries> permutation{};
    std::array<std::array<Gradient, entries>, 4> gradients{};  // red, green, blue, opacity
};

GrainTables makeGrainTables(std::int32_t seed);

// Gradient noise with a cubic fade at (x, y) for one channel (0 … 3).
double grainNoise(const GrainTables& tables, int channel, double x, double y);

// For pixel `p` of a row or column: its cell, and the neighbouring cell it blends with (the one on
// the side of the cell its half lies in, wrapped: before cell 0 comes the last).
struct GrainCells {
    int cell;
    int neighbour;
};
GrainCells grainCells(int p, int size, int scale);

// The texture of `size` cells per side drawn at `scale` pixels per cell: RGBA bytes, rows from the
// top, colour premultiplied by opacity.
std::vector<std::uint8_t> makeGrainPixels(int size, int scale, std::int32_t seed);

// The texture as an image of size × size device-independent pixels (device pixel ratio `scale`).
QImage makeGrainImage(int size, int scale, std::int32_t seed);

// The stage's grain, 140 points square at scale 2 from seed 0; built on first use.
const QImage& grainImage();

}  // namespace marlox::kit

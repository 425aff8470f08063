#include "kit/StageGrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace marlox::kit {

namespace {
constexpr std::int64_t kModulus = 2147483647;
constexpr int kChannels = 4;

// Halves away from zero, clamped to a byte.
std::uint8_t toByte(double value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0)); }

double encodeSRGB(double t) { return t <= 0.0031308 ? 12.92 * t : 1.055 * std::pow(t, 1 / 2.4) - 0.055; }
}  // namespace

MinimalStandardRandom::MinimalStandardRandom(std::int32_t seed) {
    // Widened first: 1 − seed of the most negative seeds does not fit in 32 bits.
    std::int64_t s = seed <= 0 ? 1 - static_cast<std::int64_t>(seed) : seed;
    state_ = static_cast<std::int32_t>(std::min<std::int64_t>(s, kModulus - 1));
}

std::int32_t MinimalStandardRandom::next() {
    const std::int32_t hi = state_ / 127773, lo = state_ % 127773;
    std::int32_t s = 16807 * lo - 2836 * hi;
    if (s <= 0) s += static_cast<std::int32_t>(kModulus);
    state_ = s;
    return s;
}

GrainTables makeGrainTables(std::int32_t seed) {
    GrainTables t;
    MinimalStandardRandom random(seed);
    for (int channel = 0; channel < kChannels; ++channel) {
        for (int k = 0; k < 256; ++k) {
            t.permutation[k] = k;
            const double a = (random.next() % 512 - 256) / 256.0;
            const double b = (random.next() % 512 - 256) / 256.0;
            const double length = std::hypot(a, b);
            // Both components zero has no direction (the stage's seed never draws it); point it along x.
            t.gradients[channel][k] =
                length > 0 ? GrainTables::Gradient{a / length, b / length} : GrainTables::Gradient{1, 0};
        }
    }
    for (int i = 0; i < 255; ++i) std::swap(t.permutation[255 - i], t.permutation[random.next() % 256]);
    for (int k = 256; k < GrainTables::entries; ++k) {
        t.permutation[k] = t.permutation[k - 256];
        for (auto& gradients : t.gradients) gradients[k] = gradients[k - 256];
    }
    return t;
}

double grainNoise(const GrainTables& tables, int channel, double x, double y) {
    const double X = x + 4096, Y = y + 4096;
    const auto x0 = static_cast<std::int64_t>(X), y0 = static_cast<std::int64_t>(Y);
    const double fx = X - static_cast<double>(x0), fy = Y - static_cast<double>(y0);
    const auto& P = tables.permutation;
    const auto& G = tables.gradients[channel];
    const int i0 = static_cast<int>(x0 % 256), i1 = static_cast<int>((x0 + 1) % 256);
    const int j0 = static_cast<int>(y0 % 256), j1 = static_cast<int>((y0 + 1) % 256);
    const auto dot = [&](int h, double dx, double dy) { return G[h][0] * dx + G[h][1] * dy; };
    const double d00 = dot(P[j0 + P[i0]], fx, fy);
    const double d10 = dot(P[j0 + P[i1]], fx - 1, fy);
    const double d01 = dot(P[j1 + P[i0]], fx, fy - 1);
    const double d11 = dot(P[j1 + P[i1]], fx - 1, fy - 1);
    const double u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
    const double a = d00 + u * (d10 - d00), b = d01 + u * (d11 - d01);
    return a + v * (b - a);
}

GrainCells grainCells(int p, int size, int scale) {
    const int cell = (p / scale) % size;
    const int neighbour = 2 * (p % scale) < scale ? cell - 1 : cell + 1;
    return {cell, (neighbour + size) % size};
}

std::vector<std::uint8_t> makeGrainPixels(int size, int scale, std::int32_t seed) {
    if (size <= 0 || scale <= 0) return {};
    const GrainTables tables = makeGrainTables(seed);

    // Encoded red, green, blue and linear opacity per cell, rows from the top.
    std::vector<std::array<double, kChannels>> field(static_cast<std::size_t>(size) * size);
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            const double x = (j + 0.5) * 0.9, y = (i + 0.5) * 0.9;
            auto& cell = field[static_cast<std::size_t>(i) * size + j];
            for (int c = 0; c < kChannels; ++c) {
                const double n = grainNoise(tables, c, x, y) + 0.5 * grainNoise(tables, c, 2 * x, 2 * y);
                const double t = std::clamp((n + 1) * 0.5, 0.0, 1.0);
                cell[c] = c < 3 ? encodeSRGB(t) : t;
            }
        }
    }

    const auto cells = [&](int p) { return grainCells(p, size, scale); };
    const int side = size * scale;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * kChannels);
    for (int r = 0; r < side; ++r) {
        const auto [row, rowNeighbour] = cells(r);
        for (int k = 0; k < side; ++k) {
            const auto [column, columnNeighbour] = cells(k);
            const auto& C = field[static_cast<std::size_t>(row) * size + column];
            const auto& H = field[static_cast<std::size_t>(row) * size + columnNeighbour];
            const auto& V = field[static_cast<std::size_t>(rowNeighbour) * size + column];
            const auto& D = field[static_cast<std::size_t>(rowNeighbour) * size + columnNeighbour];
            std::uint8_t* out = &pixels[(static_cast<std::size_t>(r) * side + k) * kChannels];
            for (int c = 0; c < kChannels; ++c)
                out[c] = toByte(((C[c] * 0.875 + H[c] * 0.125) * 0.875 + (V[c] * 0.875 + D[c] * 0.125) * 0.125) * 255);
        }
    }
    for (std::size_t p = 0; p < pixels.size(); p += kChannels) {
        const double m = pixels[p + 3] / 255.0;
        for (int c = 0; c < 3; ++c) pixels[p + c] = toByte(m * pixels[p + c]);
    }
    return pixels;
}

QImage makeGrainImage(int size, int scale, std::int32_t seed) {
    const std::vector<std::uint8_t> pixels = makeGrainPixels(size, scale, seed);
    if (pixels.empty()) return {};
    const int side = size * scale;
    QImage image(side, side, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return {};
    for (int row = 0; row < side; ++row)
        std::memcpy(image.scanLine(row), &pixels[static_cast<std::size_t>(row) * side * kChannels],
                    static_cast<std::size_t>(side) * kChannels);
    image.setDevicePixelRatio(scale);
    return image;
}

const QImage& grainImage() {
    static const QImage image = makeGrainImage(140, 2, 0);
    return image;
}

}  // namespace marlox::kit

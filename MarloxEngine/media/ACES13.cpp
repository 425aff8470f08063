#include "media/ACES13.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "media/ColourMatrices.h"

namespace marlox::ACES13 {
namespace {

namespace CM = ColourMatrices;

using CM::ap0;
using CM::ap1;
using CM::rec709;

Matrix3 rounded(const CM::Matrix& m) {
    const auto f = [&](int i, int j) { return static_cast<float>(m[i][j]); };
    return {f(0, 0), f(0, 1), f(0, 2), f(1, 0), f(1, 1), f(1, 2), f(2, 0), f(2, 1), f(2, 2)};
}

RGB apply(const Matrix3& m, RGB v) {
    return {m.m00 * v.r + m.m01 * v.g + m.m02 * v.b, m.m10 * v.r + m.m11 * v.g + m.m12 * v.b,
            m.m20 * v.r + m.m21 * v.g + m.m22 * v.b};
}

float element(const Matrix3& m, int row, int column) {
    const float all[9] = {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22};
    return all[row * 3 + column];
}

// One segmented spline tonescale; coefficients in log10 units, points in linear units.
struct SplineParams {
    std::vector<float> coefsLow, coefsHigh;
    RGB minPoint, midPoint, maxPoint;  // x in r, y in g
    float slopeLow = 0, slopeHigh = 0;
    int knotsLow = 0, knotsHigh = 0;
};

float segmentedSpline(float x, const SplineParams& p) {
    const float lx = std::log10(std::max(x, 5.9604645e-08f));
    const float lMin = std::log10(p.minPoint.r), lMid = std::log10(p.midPoint.r), lMax = std::log10(p.maxPoint.r);
    const auto segment = [&](const std::vector<float>& coefs, int knots, float lFrom, float lTo) {
        const float k = (lx - lFrom) * static_cast<float>(knots - 1) / (lTo - lFrom);
        const int j = static_cast<int>(k);
        const float t = k - static_cast<float>(j);
        const float c0 = coefs[j], c1 = coefs[j + 1], c2 = coefs[j + 2];
        return (c0 * 0.5f + c1 * 0.5f) + (t * (c1 - c0) + t * t * (c0 * 0.5f - c1 + c2 * 0.5f));
    };
    float ly;
    if (lx <= lMin)
        ly = lx * p.slopeLow + (std::log10(p.minPoint.g) - lMin * p.slopeLow);
    else if (lx < lMid)
        ly = segment(p.coefsLow, p.knotsLow, lMin, lMid);
    else if (lx < lMax)
        ly = segment(p.coefsHigh, p.knotsHigh, lMid, lMax);
    else
        ly = lx * p.slopeHigh + (std::log10(p.maxPoint.g) - lMax * p.slopeHigh);
    return std::pow(10.0f, ly);
}

const SplineParams& rrtSpline() {
    static const SplineParams params{
        {-4.0000000000f, -4.0000000000f, -3.1573765773f, -0.4852499958f, 1.8477324706f, 1.8477324706f},
        {-0.7185482425f, 2.0810307172f, 3.6681241237f, 4.0000000000f, 4.0000000000f, 4.0000000000f},
        {5.4931643e-06f, 0.0001f, 0},
        {0.18f, 4.8f, 0},
        {47185.92f, 10000.0f, 0},
        0.0f,
        0.0f,
        4,
        4};
    return params;
}

float c5_fwd(float x) { return segmentedSpline(x, rrtSpline()); }

const SplineParams& odtSpline() {
    static const SplineParams params{
        {-1.6989700043f, -1.6989700043f, -1.4779000000f, -1.2291000000f, -0.8648000000f, -0.4480000000f, 0.0051800000f,
         0.4511080334f, 0.9113744414f, 0.9113744414f},
        {0.5154386965f, 0.8470437783f, 1.1358000000f, 1.3802000000f, 1.5197000000f, 1.5985000000f, 1.6467000000f,
         1.6746091357f, 1.6878733390f, 1.6878733390f},
        {c5_fwd(0.0019887378f), 0.02f, 0},
        {c5_fwd(0.18f), 4.8f, 0},
        {c5_fwd(16.29174f), 48.0f, 0},
        0.0f,
        0.04f,
        8,
        8};
    return params;
}

float c9_fwd(float x) { return segmentedSpline(x, odtSpline()); }

struct Constants {
    CM::Matrix ap1ToXYZ = CM::normalisedPrimaryMatrix(ap1);
    Matrix3 AP0_2_AP1_MAT = rounded(CM::product(CM::inverse(ap1ToXYZ), CM::normalisedPrimaryMatrix(ap0)));
    Matrix3 AP1_2_AP0_MAT = rounded(CM::product(CM::inverse(CM::normalisedPrimaryMatrix(ap0)), ap1ToXYZ));
    Matrix3 AP0_2_XYZ_MAT = rounded(CM::normalisedPrimaryMatrix(ap0));
    Matrix3 AP1_2_XYZ_MAT = rounded(ap1ToXYZ);
    Matrix3 XYZ_2_AP1_MAT = rounded(CM::inverse(ap1ToXYZ));
    Matrix3 XYZ_2_REC709_MAT = rounded(CM::inverse(CM::normalisedPrimaryMatrix(rec709)));
    Matrix3 D60_2_D65_CAT = rounded(CM::bradford(CM::whiteXYZ(ap0.white), CM::whiteXYZ(rec709.white)));
    RGB luminance{AP1_2_XYZ_MAT.m10, AP1_2_XYZ_MAT.m11, AP1_2_XYZ_MAT.m12};
    float cinemaBlack = std::pow(10.0f, std::log10(0.02f));
};

// Derived on first use; C++ makes the first initialisation safe when several threads reach it.
const Constants& constants() {
    static const Constants c;
    return c;
}

constexpr float cinemaWhite = 48.0f;

float luminance(RGB v) {
    const RGB& w = constants().luminance;
    return w.r * v.r + w.g * v.g + w.b * v.b;
}

// Matrix form of a desaturation, for checking the factored form the pixel path uses.
Matrix3 calc_sat_adjust_matrix(float sat) {
    const RGB& w = constants().luminance;
    const double weights[3] = {w.r, w.g, w.b};
    CM::Matrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = (1.0 - sat) * weights[j] + (i == j ? double(sat) : 0.0);
    return rounded(m);
}

RGB desaturated(RGB v, float sat) {
    const float rest = 1.0f - sat;
    const float y = luminance(v);
    return {sat * v.r + rest * y, sat * v.g + rest * y, sat * v.b + rest * y};
}

float cubic_basis_shaper(float x, float w) {
    if (!(x > -w / 2 && x < w / 2)) return 0.0f;
    const float k = (x + w / 2) * 4.0f / w;
    const int j = static_cast<int>(k);
    const float t = k - static_cast<float>(j);
    // Columns of the uniform cubic B-spline basis, j = 3 down to 0.
    static constexpr float basis[4][4] = {{1.f / 6, 0.f, 0.f, 0.f},
                                          {-3.f / 6, 3.f / 6, 3.f / 6, 1.f / 6},
                                          {3.f / 6, -1.f, 0.f, 4.f / 6},
                                          {-1.f / 6, 3.f / 6, -3.f / 6, 1.f / 6}};
    // Rounding can carry a point just inside the support onto its edge, which lies outside.
    if (j > 3) return 0.0f;
    const float* c = basis[j];
    return 1.5f * (t * t * t * c[0] + t * t * c[1] + t * c[2] + c[3]);
}

float sigmoid_shaper(float x) {
    const float t = std::max(1.0f - std::fabs(x / 2.0f), 0.0f);
    const float sign = x > 0 ? 1.0f : (x < 0 ? -1.0f : 0.0f);
    const float y = 1.0f + sign * (1.0f - t * t);
    return y / 2.0f;
}

RGB rrt(RGB aces) {
    const Constants& k = constants();
    float r = aces.r, g = aces.g, b = aces.b;
    const float hi = std::max(std::max(r, g), b), lo = std::min(std::min(r, g), b);
    const float sat = (std::max(hi, 1e-10f) - std::max(lo, 1e-10f)) / std::max(hi, 0.01f);

    const float glowBase = 0.05f * sigmoid_shaper((sat - 0.4f) / 0.2f);
    // The radicand is half a sum of squares; rounding alone can take it below zero, which must
    // not turn the pixel into NaN.
    const float chroma = std::sqrt(std::max(r * (r - b) + g * (g - r) + b * (b - g), 0.0f));
    const float yc = (r + g + b + 1.75f * chroma) / 3.0f;
    float glow;
    if (yc <= 0.053333335f)
        glow = glowBase;
    else if (yc >= 0.16f)
        glow = 0.0f;
    else
        glow = glowBase * (0.08f / yc - 0.5f);
    r *= 1.0f + glow;
    g *= 1.0f + glow;
    b *= 1.0f + glow;

    float hue = std::numeric_limits<float>::quiet_NaN();
    if (!(r == g && g == b)) {
        hue = std::atan2(1.7320508f * (g - b), 2.0f * r - g - b) * 57.295784f;
        if (hue < 0) hue += 360.0f;
        if (hue < -180.0f)
            hue += 360.0f;
        else if (hue > 180.0f)
            hue -= 360.0f;
    }
    const float weight = cubic_basis_shaper(hue, 135.0f);
    g = std::max(g, 0.0f);
    b = std::max(b, 0.0f);
    r = std::max(r + (0.03f - r) * (sat * weight) * 0.18f, 0.0f);

    RGB v = apply(k.AP0_2_AP1_MAT, {r, g, b});
    v = {std::clamp(v.r, 0.0f, 65504.0f), std::clamp(v.g, 0.0f, 65504.0f), std::clamp(v.b, 0.0f, 65504.0f)};
    v = desaturated(v, 0.96f);
    v = {c5_fwd(v.r), c5_fwd(v.g), c5_fwd(v.b)};
    return apply(k.AP1_2_AP0_MAT, v);
}

RGB odt(RGB oces) {
    const Constants& k = constants();
    RGB v = apply(k.AP0_2_AP1_MAT, oces);
    const auto toLinear = [&](float y) { return (c9_fwd(y) - k.cinemaBlack) / (cinemaWhite - k.cinemaBlack); };
    v = {toLinear(v.r), toLinear(v.g), toLinear(v.b)};

    // Dark to dim surround: only the luminance changes, the chromaticity stays.
    const RGB xyz = apply(k.AP1_2_XYZ_MAT, v);
    const float dimY = std::pow(std::max(xyz.g, 0.0f), 0.9811f);
    float sum = xyz.r + xyz.g + xyz.b;
    if (sum == 0.0f) sum = 1e-10f;
    const float x = xyz.r / sum, y = xyz.g / sum, d = std::max(y, 1e-10f);
    v = apply(k.XYZ_2_AP1_MAT, {x * dimY / d, dimY, (1.0f - x - y) * dimY / d});

    v = desaturated(v, 0.93f);
    v = apply(k.XYZ_2_REC709_MAT, apply(k.D60_2_D65_CAT, apply(k.AP1_2_XYZ_MAT, v)));
    const auto encode = [](float c) { return std::pow(std::clamp(c, 0.0f, 1.0f), 0.41666666f); };
    return {encode(v.r), encode(v.g), encode(v.b)};
}

std::string number(double v) { return fmt::format("{:.6f}", v); }

}  // namespace

RGB rrtAndRec709ODT(float r, float g, float b) {
    // A decoded frame can carry NaN or infinity, which the published formulas turn into NaN on
    // every channel; NaN counts as black and infinity as the largest half-float value. Finite
    // input takes the published path unchanged.
    const auto finite = [](float v) {
        if (std::isnan(v)) return 0.0f;
        return std::isinf(v) ? std::copysign(65504.0f, v) : v;
    };
    return odt(rrt({finite(r), finite(g), finite(b)}));
}

std::vector<std::string> selfTest() {
    std::vector<std::string> lines;
    const Constants& k = constants();

    struct Reference {
        const char* name;
        const Matrix3& derived;
        Matrix3 published;
        double tolerance;
    };
    const Reference references[] = {
        {"AP0_2_AP1_MAT", k.AP0_2_AP1_MAT,
         {1.4514393f, -0.23651075f, -0.21492857f, -0.07655378f, 1.1762297f, -0.09967592f, 0.008316148f, -0.0060324497f,
          0.9977163f},
         1e-6},
        {"AP1_2_AP0_MAT", k.AP1_2_AP0_MAT,
         {0.6954522f, 0.1406787f, 0.16386907f, 0.044794563f, 0.8596711f, 0.09553432f, -0.005525883f, 0.00402521f,
          1.0015007f},
         1e-6},
        {"AP0_2_XYZ_MAT", k.AP0_2_XYZ_MAT,
         {0.9525524f, 0.0f, 9.36786e-05f, 0.34396645f, 0.7281661f, -0.07213254f, 0.0f, 0.0f, 1.0088252f}, 1e-6},
        {"AP1_2_XYZ_MAT", k.AP1_2_XYZ_MAT,
         {0.6624542f, 0.1340042f, 0.15618768f, 0.27222872f, 0.67408174f, 0.053689517f, -0.0055746497f, 0.0040607336f,
          1.0103391f},
         1e-6},
        {"XYZ_2_AP1_MAT", k.XYZ_2_AP1_MAT,
         {1.6410234f, -0.3248033f, -0.2364247f, -0.66366285f, 1.6153316f, 0.016756348f, 0.011721894f, -0.008284442f,
          0.98839486f},
         1e-6},
        {"XYZ_2_REC709_MAT", k.XYZ_2_REC709_MAT,
         {3.24097f, -1.5373832f, -0.49861076f, -0.96924365f, 1.8759675f, 0.04155506f, 0.05563008f, -0.20397696f,
          1.0569715f},
         1e-6},
        {"D60_2_D65_CAT", k.D60_2_D65_CAT,
         {0.987224f, -0.00611327f, 0.0159533f, -0.00759836f, 1.00186f, 0.00533002f, 0.00307257f, -0.00509595f,
          1.08168f},
         1e-5},
    };
    for (const auto& ref : references) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const double derived = element(ref.derived, i, j), published = element(ref.published, i, j);
                if (std::fabs(derived - published) > ref.tolerance)
                    lines.push_back(fmt::format("{}[{}][{}] derived {}, aces-dev publishes {}", ref.name, i, j,
                                                number(derived), number(published)));
            }
        }
    }

    for (const float sat : {0.96f, 0.93f}) {
        const Matrix3 matrix = calc_sat_adjust_matrix(sat);
        for (const RGB colour : {RGB{0.9f, 0.1f, 0.02f}, RGB{0.0f, 0.5f, 1.2f}, RGB{4.0f, 0.25f, 0.25f}}) {
            const RGB a = desaturated(colour, sat), b = apply(matrix, colour);
            const float diff = std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
            if (!(diff < 1e-5f))
                lines.push_back(fmt::format("satAdjust(sat={}) differs from calc_sat_adjust_matrix by {} at ({}, {}, {})",
                                            number(sat), number(diff), number(colour.r), number(colour.g),
                                            number(colour.b)));
        }
    }

    if (const float v = c5_fwd(0.18f); !(std::fabs(v - 4.8f) < 0.001f))
        lines.push_back(fmt::format("RRT tonescale: c5_fwd(0.18) = {}, expected 4.8", number(v)));
    if (const float v = c5_fwd(1e-9f); !(std::fabs(v - 0.0001f) < 1e-7f))
        lines.push_back(fmt::format("RRT tonescale: below minPoint should pin to 0.0001, got {}", number(v)));
    if (const float v = c5_fwd(1000000.0f); !(std::fabs(v - 10000.0f) < 1.0f))
        lines.push_back(fmt::format("RRT tonescale: above maxPoint should pin to 10000, got {}", number(v)));
    if (const float v = c9_fwd(4.8f); !(std::fabs(v - 4.8f) < 0.001f))
        lines.push_back(fmt::format("ODT tonescale: c9_fwd(4.8) = {}, expected 4.8", number(v)));
    if (const float v = c9_fwd(odtSpline().maxPoint.r); !(std::fabs(v - 48.0f) < 0.01f))
        lines.push_back(fmt::format("ODT tonescale: c9_fwd(maxPoint.x) = {}, expected CINEMA_WHITE 48", number(v)));
    if (const float v = c9_fwd(odtSpline().minPoint.r); !(std::fabs(v - 0.02f) < 1e-4f))
        lines.push_back(fmt::format("ODT tonescale: c9_fwd(minPoint.x) = {}, expected CINEMA_BLACK 0.02", number(v)));

    if (const float v = cubic_basis_shaper(0, 135); !(std::fabs(v - 1.0f) < 1e-6f))
        lines.push_back(fmt::format("cubic_basis_shaper(0, 135) = {}, expected 1.0", number(v)));
    for (const float x : {-33.75f, 33.75f})
        if (const float v = cubic_basis_shaper(x, 135); !(std::fabs(v - 0.25f) < 1e-6f))
            lines.push_back(fmt::format("cubic_basis_shaper({}, 135) = {}, expected 0.25", number(x), number(v)));
    for (const float x : {-67.5f, 67.5f, -90.0f, 90.0f, 180.0f})
        if (const float v = cubic_basis_shaper(x, 135); v != 0.0f)
            lines.push_back(fmt::format("cubic_basis_shaper({}, 135) = {}, expected 0 outside the ±w/2 support",
                                        number(x), number(v)));
    if (const float v = cubic_basis_shaper(std::numeric_limits<float>::quiet_NaN(), 135); v != 0.0f)
        lines.push_back(fmt::format("cubic_basis_shaper(NaN, 135) must be 0, got {}", number(v)));

    const std::pair<float, float> sigmoid[] = {{-3, 0}, {-2, 0}, {-1, 0.125f}, {0, 0.5f}, {1, 0.875f}, {2, 1}, {3, 1}};
    for (const auto& [x, expected] : sigmoid)
        if (const float v = sigmoid_shaper(x); !(std::fabs(v - expected) < 1e-6f))
            lines.push_back(
                fmt::format("sigmoid_shaper({}) = {}, expected {}", number(x), number(v), number(expected)));

    const float below = rrtAndRec709ODT(16.28f, 16.28f, 16.28f).r;
    const float past = rrtAndRec709ODT(16.31f, 16.31f, 16.31f).r;
    if (!(below < 1.0f))
        lines.push_back(fmt::format("0.18·2^6.5 is the documented clip point, but 16.28 already reached {}", number(below)));
    if (!(below > 0.999f))
        lines.push_back(fmt::format("16.28 should be within a whisker of display white, got {}", number(below)));
    if (past != 1.0f)
        lines.push_back(fmt::format("16.31 is past the documented clip point but rendered {}", number(past)));

    const RGB grey = rrtAndRec709ODT(0.18f, 0.18f, 0.18f);
    const std::pair<char, float> greyChannels[] = {{'R', grey.r}, {'G', grey.g}, {'B', grey.b}};
    for (const auto& [name, v] : greyChannels)
        if (!(std::fabs(v - 0.391f) <= 0.005f))
            lines.push_back(fmt::format("18% gray {} rendered to {}, expected 0.3910 ± 0.005", name, number(v)));

    const RGB black = rrtAndRec709ODT(0, 0, 0);
    if (const float v = std::max({black.r, black.g, black.b}); !(v <= 0.001f))
        lines.push_back(fmt::format("black rendered to {}, expected ≤ 0.001", number(v)));

    float previous = -1.0f;
    for (int j = 0; j <= 64; ++j) {
        const float x = static_cast<float>(std::pow(10.0, j / 8.0 - 4.0));
        const RGB out = rrtAndRec709ODT(x, x, x);
        const float spread = std::max({out.r, out.g, out.b}) - std::min({out.r, out.g, out.b});
        if (!(spread < 0.001f))
            lines.push_back(fmt::format("neutral input {} came out tinted: R {} G {} B {}, spread {}", number(x),
                                        number(out.r), number(out.g), number(out.b), number(spread)));
        const float mean = (out.r + out.g + out.b) / 3.0f;
        if (mean < previous - 1e-6f)
            lines.push_back(fmt::format("tonescale reverses at input {}: {} < {}", number(x), number(mean), number(previous)));
        previous = mean;
    }

    const RGB one = rrtAndRec709ODT(1, 1, 1);
    const std::pair<char, float> oneChannels[] = {{'R', one.r}, {'G', one.g}, {'B', one.b}};
    for (const auto& [name, v] : oneChannels)
        if (!(v > 0.7f && v < 1.0f))
            lines.push_back(fmt::format("scene-linear 1.0 {} rendered to {}, expected 0.7 < v < 1.0", name, number(v)));

    for (const float t : {0.0f, 1e-6f, 1e-4f, 0.001f, 0.01f, 0.18f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 100.0f, 1000.0f,
                          10000.0f, 65504.0f}) {
        const RGB inputs[] = {{t, t, t},       {t, 0, 0},       {0, t, 0},
                              {0, 0, t},       {t, t, 0},       {0, t, t},
                              {t, 0, t},       {t, 0.5f * t, 0.05f * t}, {0.05f * t, t, 0.5f * t}};
        for (const RGB in : inputs) {
            const RGB out = rrtAndRec709ODT(in.r, in.g, in.b);
            const std::pair<char, float> channels[] = {{'R', out.r}, {'G', out.g}, {'B', out.b}};
            for (const auto& [name, v] : channels)
                if (!(v >= 0.0f && v <= 1.0f))
                    lines.push_back(fmt::format("input ({}, {}, {}) produced out-of-range {} = {}", number(in.r),
                                                number(in.g), number(in.b), name, number(v)));
        }
    }

    for (const RGB in : {RGB{-0.1f, 0.2f, 0.3f}, RGB{0.5f, -0.5f, 0.5f}, RGB{-1, -1, -1}}) {
        const RGB out = rrtAndRec709ODT(in.r, in.g, in.b);
        if (!(std::isfinite(out.r) && std::isfinite(out.g) && std::isfinite(out.b)))
            lines.push_back(fmt::format("negative AP0 input ({}, {}, {}) produced a non-finite output", number(in.r),
                                        number(in.g), number(in.b)));
    }
    return lines;
}

}  // namespace marlox::ACES13

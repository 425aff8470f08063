#pragma once
// The Academy's ACES 1.3 rendering of scene-linear ACES2065-1 colour for a Rec.709 display: the
// Reference Rendering Transform, then the Output Device Transform for Rec.709 at 100 nits in a dim
// surround (BT.1886 encoding, full range). Single precision per pixel, as the published CTL
// computes it; constants derived once in double precision. Pure; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace marlox::ACES13 {

// The same in every language.
inline constexpr std::string_view transformName =
    "ACES 1.3 RRT + ODT.Academy.Rec709_100nits_dim (Rec.709 D65 100 nit, BT.1886)";

struct RGB {
    float r = 0;
    float g = 0;
    float b = 0;
    friend bool operator==(const RGB&, const RGB&) = default;
};

// First digit the row, second the column; applied to a column vector, summed left to right.
struct Matrix3 {
    float m00, m01, m02, m10, m11, m12, m20, m21, m22;
    friend bool operator==(const Matrix3&, const Matrix3&) = default;
};

// Display code values, each in 0…1.
RGB rrtAndRec709ODT(float r, float g, float b);

// One line per disagreement between the derived constants or rendered values and what the
// Academy publishes; empty when everything agrees.
std::vector<std::string> selfTest();

}  // namespace marlox::ACES13

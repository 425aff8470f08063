#pragma once
// Colour-space matrices derived from chromaticities, in double precision: the exact values the
// single-precision colour paths round from. Pure; any thread.
#include <array>

namespace marlox::ColourMatrices {

using Matrix = std::array<std::array<double, 3>, 3>;  // [row][column], applied to a column vector
using Vector = std::array<double, 3>;

// CIE 1931 x, y of one colour.
struct Chromaticity {
    double x;
    double y;
};

struct Primaries {
    Chromaticity red, green, blue, white;
};

// The Academy's primaries and white (ACES2065-1 and the ACEScg rendering space), and Rec.709 at D65.
inline constexpr Primaries ap0{{0.7347, 0.2653}, {0.0, 1.0}, {0.0001, -0.077}, {0.32168, 0.33767}};
inline constexpr Primaries ap1{{0.713, 0.293}, {0.165, 0.830}, {0.128, 0.044}, {0.32168, 0.33767}};
inline constexpr Primaries rec709{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.329}};

// RGB → XYZ of the primaries, scaled so that RGB (1, 1, 1) is the white with Y = 1.
Matrix normalisedPrimaryMatrix(const Primaries& p);
// By cofactors divided by the determinant.
Matrix inverse(const Matrix& m);
Matrix product(const Matrix& a, const Matrix& b);
Vector apply(const Matrix& m, const Vector& v);
// XYZ of a white point with Y = 1.
Vector whiteXYZ(Chromaticity white);
// Bradford chromatic adaptation (XYZ to XYZ) from one white, given as XYZ, to another.
Matrix bradford(const Vector& fromXYZ, const Vector& toXYZ);

}  // namespace marlox::ColourMatrices

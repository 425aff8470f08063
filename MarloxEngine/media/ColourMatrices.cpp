#include "media/ColourMatrices.h"

namespace marlox::ColourMatrices {

Matrix normalisedPrimaryMatrix(const Primaries& p) {
    const Chromaticity c[3] = {p.red, p.green, p.blue};
    Matrix primaries{};
    for (int j = 0; j < 3; ++j) {
        primaries[0][j] = c[j].x;
        primaries[1][j] = c[j].y;
        primaries[2][j] = 1 - c[j].x - c[j].y;
    }
    const Vector scale = apply(inverse(primaries), whiteXYZ(p.white));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) primaries[i][j] *= scale[j];
    return primaries;
}

Matrix inverse(const Matrix& m) {
    Matrix cofactors{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int r0 = (i + 1) % 3, r1 = (i + 2) % 3, c0 = (j + 1) % 3, c1 = (j + 2) % 3;
            // The cyclic choice of rows and columns already carries the cofactor's sign.
            cofactors[i][j] = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
        }
    }
    const double det = m[0][0] * cofactors[0][0] + m[0][1] * cofactors[0][1] + m[0][2] * cofactors[0][2];
    Matrix result{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) result[i][j] = cofactors[j][i] / det;
    return result;
}

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix result{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) result[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return result;
}

Vector apply(const Matrix& m, const Vector& v) {
    Vector result{};
    for (int i = 0; i < 3; ++i) result[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return result;
}

Vector whiteXYZ(Chromaticity white) { return {white.x / white.y, 1.0, (1 - white.x - white.y) / white.y}; }

Matrix bradford(const Vector& fromXYZ, const Vector& toXYZ) {
    static constexpr Matrix cone{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const Vector from = apply(cone, fromXYZ);
    const Vector to = apply(cone, toXYZ);
    Matrix scale{};
    for (int i = 0; i < 3; ++i) scale[i][i] = to[i] / from[i];
    return product(inverse(cone), product(scale, cone));
}

}  // namespace marlox::ColourMatrices

/*
 * Builds and applies rotations about z, inverts matrices and converts them to and from QTransform.
 * Entries are stored column by column, so row r, column c is element c * 4 + r, and the flat
 * indices below depend on that. The determinant and the inverse both come from one adjugate
 * computation.
 */
#include "foundation/geometry/matrix4.h"

#include <algorithm>
#include <cmath>

namespace kx {

Matrix4 Matrix4::rotationZ(double radians) {
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    Matrix4 m;
    m(0, 0) = c;
    m(0, 1) = -s;
    m(1, 0) = s;
    m(1, 1) = c;
    return m;
}

// QTransform treats points as row vectors, so its entries are transposed here: the translation
// m31, m32 goes to the last column. Its third row and column become index 3, and z keeps the
// identity's entries.
Matrix4 Matrix4::fromTransform(const QTransform& t) {
    Matrix4 m;
    m(0, 0) = t.m11();
    m(1, 0) = t.m12();
    m(3, 0) = t.m13();
    m(0, 1) = t.m21();
    m(1, 1) = t.m22();
    m(3, 1) = t.m23();
    m(0, 3) = t.m31();
    m(1, 3) = t.m32();
    m(3, 3) = t.m33();
    return m;
}

// Same result as multiplying by rotationZ(radians) on the right, but only the first two columns
// are touched, because the other two columns of the rotation are the identity's.
void Matrix4::rotateZ(double radians) {
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    for (int row = 0; row < 4; ++row) {
        // Both old values are read before either is overwritten, as each new entry needs both.
        const double a = (*this)(row, 0);
        const double b = (*this)(row, 1);
        (*this)(row, 0) = a * c + b * s;
        (*this)(row, 1) = b * c - a * s;
    }
}

namespace {

// Cofactor expansion of the 4x4 matrix a (column by column); answers the determinant and
// fills inv with the adjugate.
double adjugate(const std::array<double, 16>& a, std::array<double, 16>& inv) {
    // Each entry is a signed 3x3 minor, stored at the transposed position: inv[4] is the cofactor
    // of a[1]. The two arrays must be distinct, because a is still read after inv has been partly
    // written.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expansion along the first column, reusing its four cofactors. For a scaling by (2, 4, 1),
    // inv[0] is 4 and the determinant 2 * 4 = 8.
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

}  // namespace

double Matrix4::determinant() const {
    // May start uninitialised, since adjugate writes all 16 entries; only the returned determinant
    // is used.
    std::array<double, 16> adj;
    return adjugate(m_, adj);
}

Matrix4 Matrix4::inverted(bool* invertible) const {
    Matrix4 r;
    const double det = adjugate(m_, r.m_);
    // The zero test is exact, so a tiny determinant still counts as invertible. NaN passes the
    // first comparison and is stopped by isfinite, as is an overflow to infinity.
    const bool ok = det != 0 && std::isfinite(det);
    if (invertible) *invertible = ok;
    // By now r holds the adjugate, so a fresh identity is returned instead.
    if (!ok) return Matrix4();
    // Adjugate over determinant gives the inverse: in the scaling example, 4 / 8 = 0.5 undoes the
    // factor 2.
    for (double& v : r.m_) v /= det;
    return r;
}

// Mirrors the transposition in fromTransform. The z row and column are dropped, so a matrix that
// uses them does not survive a round trip, whereas the perspective entries of the last row do.
QTransform Matrix4::toTransform() const {
    const Matrix4& m = *this;
    return QTransform(m(0, 0), m(1, 0), m(3, 0), m(0, 1), m(1, 1), m(3, 1), m(0, 3), m(1, 3), m(3, 3));
}

}  // namespace kx

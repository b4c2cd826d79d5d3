#pragma once

#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>

namespace kx {

// Double-precision 4x4 matrix for points as column vectors: in A * B, B acts on the points
// first. The transform methods multiply on the right, so the newest one acts first. Only the
// 2-D affine part is used for drawing; toTransform() hands it to QPainter.
class Matrix4 {
public:
    Matrix4();  // identity

    static Matrix4 identity() { return {}; }
    static Matrix4 translation(double x, double y, double z = 0);
    static Matrix4 scaling(double sx, double sy, double sz = 1);
    static Matrix4 rotationZ(double radians);
    static Matrix4 fromTransform(const QTransform& t);

    double operator()(int row, int column) const { return m_[column * 4 + row]; }
    double& operator()(int row, int column) { return m_[column * 4 + row]; }
    // Column by column.
    const std::array<double, 16>& storage() const { return m_; }

    // Of two matrices of the plane (the z axis and the last row as the identity's, the other numbers
    // finite) the product takes only the plane's terms; it is the same, to the bit, as the full sum
    // of products, which every other pair is given.
    Matrix4 operator*(const Matrix4& other) const;
    static Matrix4 productInFull(const Matrix4& a, const Matrix4& b);
    Matrix4& operator*=(const Matrix4& other) { return *this = *this * other; }
    bool operator==(const Matrix4&) const = default;

    // M := M * T(x, y, z), M * S(sx, sy, sz), M * Rz(radians).
    void translate(double x, double y, double z = 0);
    void scale(double sx, double sy, double sz = 1);
    void rotateZ(double radians);

    QPointF map(const QPointF& p) const;
    QRectF mapRect(const QRectF& r) const;

    bool isIdentity() const { return *this == Matrix4(); }
    double determinant() const;
    // The inverse; the identity when there is none (as QTransform::inverted does).
    Matrix4 inverted(bool* invertible = nullptr) const;

    QTransform toTransform() const;

private:
    bool isFinitePlanar() const;

    std::array<double, 16> m_{};
};

// The products and maps below run for every member of a large selection at each step of a gesture;
// defined here so that each call is compiled where it is made.
inline Matrix4::Matrix4() {
    m_[0] = m_[5] = m_[10] = m_[15] = 1;
}

inline Matrix4 Matrix4::translation(double x, double y, double z) {
    Matrix4 m;
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

inline Matrix4 Matrix4::scaling(double sx, double sy, double sz) {
    Matrix4 m;
    m(0, 0) = sx;
    m(1, 1) = sy;
    m(2, 2) = sz;
    return m;
}

inline Matrix4 Matrix4::productInFull(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a(row, k) * b(k, col);
            r(row, col) = sum;
        }
    }
    return r;
}

inline bool Matrix4::isFinitePlanar() const {
    const auto& m = m_;
    // Column by column: the z row and column, and the last row, as the identity has them.
    return m[2] == 0 && m[3] == 0 && m[6] == 0 && m[7] == 0 && m[8] == 0 && m[9] == 0 && m[10] == 1 &&
           m[11] == 0 && m[14] == 0 && m[15] == 1 && std::isfinite(m[0]) && std::isfinite(m[1]) &&
           std::isfinite(m[4]) && std::isfinite(m[5]) && std::isfinite(m[12]) && std::isfinite(m[13]);
}

inline Matrix4 Matrix4::operator*(const Matrix4& o) const {
    if (!isFinitePlanar() || !o.isFinitePlanar()) return productInFull(*this, o);
    // Each product the full sum would add here has a zero factor and a finite one, so it is a zero,
    // and a zero added to the sum begun at +0 leaves it as it was: the sums below, begun and taken
    // in the same order, are the full ones to the bit. The remaining entries are those of the
    // identity either way.
    const Matrix4& a = *this;
    Matrix4 r;
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) r(row, col) = 0.0 + a(row, 0) * o(0, col) + a(row, 1) * o(1, col);
        r(row, 3) = 0.0 + a(row, 0) * o(0, 3) + a(row, 1) * o(1, 3) + a(row, 3);
    }
    return r;
}

inline void Matrix4::translate(double x, double y, double z) {
    // Only the last column changes: M * T adds M's first three columns weighted by (x, y, z).
    for (int row = 0; row < 4; ++row)
        (*this)(row, 3) += (*this)(row, 0) * x + (*this)(row, 1) * y + (*this)(row, 2) * z;
}

inline void Matrix4::scale(double sx, double sy, double sz) {
    for (int row = 0; row < 4; ++row) {
        (*this)(row, 0) *= sx;
        (*this)(row, 1) *= sy;
        (*this)(row, 2) *= sz;
    }
}

inline QPointF Matrix4::map(const QPointF& p) const {
    const double x = (*this)(0, 0) * p.x() + (*this)(0, 1) * p.y() + (*this)(0, 3);
    const double y = (*this)(1, 0) * p.x() + (*this)(1, 1) * p.y() + (*this)(1, 3);
    const double w = (*this)(3, 0) * p.x() + (*this)(3, 1) * p.y() + (*this)(3, 3);
    if (w == 1 || w == 0) return {x, y};
    return {x / w, y / w};
}

inline QRectF Matrix4::mapRect(const QRectF& r) const {
    const QPointF corners[] = {map(r.topLeft()), map(r.topRight()), map(r.bottomLeft()),
                               map(r.bottomRight())};
    double left = corners[0].x(), right = left, top = corners[0].y(), bottom = top;
    for (const QPointF& c : corners) {
        left = std::min(left, c.x());
        right = std::max(right, c.x());
        top = std::min(top, c.y());
        bottom = std::max(bottom, c.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

}  // namespace kx

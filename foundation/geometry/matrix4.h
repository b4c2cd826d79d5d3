#pragma once

#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <array>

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

    Matrix4 operator*(const Matrix4& other) const;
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
    std::array<double, 16> m_{};
};

}  // namespace kx

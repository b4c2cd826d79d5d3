#pragma once

#include <QPointF>
#include <array>
#include <functional>
#include <optional>

#include "foundation/geometry/matrix4.h"

namespace kx {

// Canvas transforms: every helper multiplies on the right, so the newest operation acts first on
// the points. Angles are radians, positive turns clockwise on the y-down plane.
namespace Matrix4Ex {

// Runs action (which changes m) with the origin moved to the pivot.
void withPivot(Matrix4& m, const std::function<void()>& action, double pivotX = 0, double pivotY = 0);
void withPivot(Matrix4& m, const std::function<void()>& action, const QPointF& pivot);

// Whole turns (0 included) leave m untouched.
void rotateBy(Matrix4& m, double angle, std::optional<QPointF> pivot = std::nullopt);
void scaleBy(Matrix4& m, std::optional<double> sx, std::optional<double> sy = std::nullopt,
             std::optional<QPointF> anchor = std::nullopt, double pivotX = 0, double pivotY = 0);
void postScale(Matrix4& m, std::optional<QPointF> anchor, std::optional<double> sx, std::optional<double> sy,
               double pivotX = 0, double pivotY = 0);
// Overwrites the diagonal scale entries only; rotation and skew stay.
void scaleTo(Matrix4& m, std::optional<double> sx, std::optional<double> sy = std::nullopt);
void translateTo(Matrix4& m, std::optional<QPointF> offset, std::optional<double> x = std::nullopt,
                 std::optional<double> y = std::nullopt);

inline double translateX(const Matrix4& m) {
    return m(0, 3);
}
inline double translateY(const Matrix4& m) {
    return m(1, 3);
}
inline double translateZ(const Matrix4& m) {
    return m(2, 3);
}
inline double scaleX(const Matrix4& m) {
    return m(0, 0);
}
inline double scaleY(const Matrix4& m) {
    return m(1, 1);
}
inline double skewX(const Matrix4& m) {
    return m(0, 1);
}
inline double skewY(const Matrix4& m) {
    return m(1, 0);
}
double rotationX(const Matrix4& m);
// Rotation angle of m in radians.
double rotation(const Matrix4& m);

Matrix4 invertedMatrix(const Matrix4& m);
// m := n * m (n acts after m).
void postConcat(Matrix4& m, const Matrix4& n);
Matrix4 postConcatIt(const Matrix4& m, const Matrix4& n);

// [rotation, scale x, scale y, skew x, skew y = 0] with linear part = R(rotation) * S(sx, sy) *
// K(skew x); the translation is not part of it. A mirror shows as a negative scale y. A matrix
// whose first column is zero answers rotation 0, scale x 0 and its (1, 1) entry as scale y.
std::array<double, 5> qrDecomposition(const Matrix4& m);

}  // namespace Matrix4Ex

Matrix4 createRotateMatrix(const QPointF& anchor, double angle);
Matrix4 createScaleMatrix(double sx, double sy, const QPointF& anchor = QPointF());
Matrix4 createFlipMatrix(const QPointF& anchor, bool flipX, bool flipY);

}  // namespace kx

/*
 * Edits matrices in place, reads angles and scales out of them, and builds rotations, scalings and
 * flips about an anchor. Rotating and scaling in place go through withPivot, which wraps the
 * change in two opposite translations. The concatenation helpers differ from these: they multiply
 * on the left.
 */
#include "foundation/geometry/matrix4_ex.h"

#include <cmath>
#include <numbers>

namespace kx {
namespace Matrix4Ex {

// The action must change this same m, normally through its own capture. Points are shifted by
// -pivot first, then changed, then shifted back: doubling about x = 10 leaves 10 in place and
// takes 12 to 14.
void withPivot(Matrix4& m, const std::function<void()>& action, double pivotX, double pivotY) {
    if (pivotX == 0 && pivotY == 0) {
        action();
        return;
    }
    m.translate(pivotX, pivotY);
    action();
    m.translate(-pivotX, -pivotY);
}

void withPivot(Matrix4& m, const std::function<void()>& action, const QPointF& pivot) {
    withPivot(m, action, pivot.x(), pivot.y());
}

void rotateBy(Matrix4& m, double angle, std::optional<QPointF> pivot) {
    if (std::fmod(angle, 2 * std::numbers::pi) == 0) return;
    const QPointF p = pivot.value_or(QPointF());
    withPivot(
        m, [&] { m.rotateZ(angle); }, p);
}

void scaleBy(Matrix4& m, std::optional<double> sx, std::optional<double> sy, std::optional<QPointF> anchor,
             double pivotX, double pivotY) {
    postScale(m, anchor, sx, sy, pivotX, pivotY);
}

void postScale(Matrix4& m, std::optional<QPointF> anchor, std::optional<double> sx, std::optional<double> sy,
               double pivotX, double pivotY) {
    if (!sx && !sy) return;
    // An anchor replaces both pivot coordinates, and a missing scale factor counts as 1.
    if (anchor) {
        pivotX = anchor->x();
        pivotY = anchor->y();
    }
    withPivot(
        m, [&] { m.scale(sx.value_or(1), sy.value_or(1), 1); }, pivotX, pivotY);
}

void scaleTo(Matrix4& m, std::optional<double> sx, std::optional<double> sy) {
    if (sx) m(0, 0) = *sx;
    if (sy) m(1, 1) = *sy;
}

void translateTo(Matrix4& m, std::optional<QPointF> offset, std::optional<double> x,
                 std::optional<double> y) {
    // An offset overrides x and y; without it, a coordinate left unset keeps its current value.
    if (offset) {
        x = offset->x();
        y = offset->y();
    }
    if (x) m(0, 3) = *x;
    if (y) m(1, 3) = *y;
}

double rotationX(const Matrix4& m) {
    // A pure rotation by t holds -sin t and cos t in these entries, so this yields -t, and
    // rotation() negates it to recover t.
    return std::atan2(skewX(m), scaleX(m));
}

double rotation(const Matrix4& m) {
    return -rotationX(m);
}

Matrix4 invertedMatrix(const Matrix4& m) {
    return m.inverted();
}

void postConcat(Matrix4& m, const Matrix4& n) {
    m = n * m;
}

Matrix4 postConcatIt(const Matrix4& m, const Matrix4& n) {
    return n * m;
}

// Takes the direction and length of the first column as rotation and scale x. A quarter turn of a
// scaling by (2, 3) has a = b = 0, c = -3, d = 2, giving π/2, 2, 6 / 2 = 3 and no skew.
std::array<double, 5> qrDecomposition(const Matrix4& m) {
    const double a = scaleX(m);
    const double b = scaleY(m);
    const double c = skewX(m);
    const double d = skewY(m);
    const double theta = std::atan2(d, a);
    const double sx = std::sqrt(a * a + d * d);
    // A collapsed x axis leaves nothing to divide by; its y scale is all that can be told.
    const double sy = sx == 0 ? b : (a * b - c * d) / sx;
    // Dot product of the two columns over the squared length of the first, which is the tangent of
    // the skew angle.
    const double kx = std::atan2(a * c + d * b, a * a + d * d);
    return {theta, sx, sy, kx, 0.0};
}

}  // namespace Matrix4Ex

Matrix4 createRotateMatrix(const QPointF& anchor, double angle) {
    // Read from right to left: the anchor goes to the origin, the turn happens there, and the
    // anchor returns.
    Matrix4 m = Matrix4::translation(anchor.x(), anchor.y());
    m.rotateZ(angle);
    m.translate(-anchor.x(), -anchor.y());
    return m;
}

Matrix4 createScaleMatrix(double sx, double sy, const QPointF& anchor) {
    Matrix4 m = Matrix4::translation(anchor.x(), anchor.y());
    m.scale(sx, sy, 1);
    m.translate(-anchor.x(), -anchor.y());
    return m;
}

Matrix4 createFlipMatrix(const QPointF& anchor, bool flipX, bool flipY) {
    // A flip is a scale of -1 about the anchor: with anchor x = 10, flipX takes 12 to 8.
    return createScaleMatrix(flipX ? -1 : 1, flipY ? -1 : 1, anchor);
}

}  // namespace kx

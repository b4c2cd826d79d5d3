/*
 * Turns an element's stored box, scale, skew, angle and flips into matrices, bounds and paths, and
 * folds outside matrices back into those numbers. The geometry queries build on operateMatrix or
 * on parts of it. The apply methods go the other way, reading the current geometry before they
 * overwrite it. Element state beyond geometry gets its identifier and text form at the end.
 */
#include "canvas/element/paint_property.h"

#include <cmath>

#include "foundation/geometry/geometry_num_ex.h"
#include "foundation/geometry/matrix4_ex.h"
#include "foundation/util/uuid.h"

namespace kx {

namespace {

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Seventeen significant digits let a double be read back exactly, so 0.1 prints as
// 0.10000000000000001.
QString number(double value) {
    return QString::number(value, 'g', 17);
}

}  // namespace

QString PaintProperty::toString() const {
    return QStringLiteral("PaintProperty{left: ") + number(left) + QStringLiteral(", top: ") + number(top) +
           QStringLiteral(", width: ") + number(width) + QStringLiteral(", height: ") + number(height) +
           QStringLiteral(", scaleX: ") + number(scaleX) + QStringLiteral(", scaleY: ") + number(scaleY) +
           QStringLiteral(", skewX: ") + number(skewX) + QStringLiteral(", skewY: ") + number(skewY) +
           QStringLiteral(", angle: ") + number(angle) + QStringLiteral(", flipX: ") + boolText(flipX) +
           QStringLiteral(", flipY: ") + boolText(flipY) + QLatin1Char('}');
}

// Followed by rotateMatrix on the right, this equals moving by left and top and then turning about
// anchor(), whatever the box size. At angle 0 it is a plain shift by left and top.
Matrix4 PaintProperty::translateMatrix() const {
    const QPointF p = createRotateMatrix(anchor(), angle).map(QPointF(left + width / 2, top + height / 2));
    return Matrix4::translation(p.x() - width / 2, p.y() - height / 2);
}

Matrix4 PaintProperty::rotateMatrix() const {
    return createRotateMatrix(QPointF(width / 2, height / 2), angle);
}

Matrix4 PaintProperty::scaleMatrix() const {
    return Matrix4::scaling(scaleX, scaleY, 1);
}

Matrix4 PaintProperty::flipMatrix() const {
    return createFlipMatrix(QPointF(width / 2, height / 2), flipX, flipY);
}

// Equal properties give a zero shift, not nullopt; nullopt means something besides left and top
// differs. From (10, 5) to (13, 9) gives (3, 4).
std::optional<QPointF> PaintProperty::shiftBetween(const PaintProperty& from, const PaintProperty& to) {
    PaintProperty moved = from;
    moved.left = to.left;
    moved.top = to.top;
    if (!(moved == to)) return std::nullopt;
    return QPointF(to.left - from.left, to.top - from.top);
}

// The sizes must match because operateMatrix maps the box without recording a resize in its
// factors.
std::optional<QTransform> PaintProperty::mapBetween(const PaintProperty& from, const PaintProperty& to) {
    if (from.width != to.width || from.height != to.height) return std::nullopt;
    const QTransform was = from.operateMatrix().toTransform();
    bool invertible = false;
    const QTransform back = was.inverted(&invertible);
    if (!invertible) return std::nullopt;
    // QTransform applies its left factor first, the reverse of the Matrix4 products here, so this
    // undoes the old placement and then applies the new one.
    return back * to.operateMatrix().toTransform();
}

// The skews are angles in radians: 0 adds no shear, pi/4 a factor of about 1.
Matrix4 PaintProperty::skewMatrix() const {
    Matrix4 m;
    m(0, 1) = std::tan(skewX);
    m(1, 0) = std::tan(skewY);
    return m;
}

// The rightmost factor acts first: skew, flip, scale, rotate, then translate. Reordering them
// changes the result, and qrDecomposition must yield numbers that fit this order.
Matrix4 PaintProperty::operateMatrix() const {
    return translateMatrix() * rotateMatrix() * scaleMatrix() * flipMatrix() * skewMatrix();
}

namespace {
// One count per thread, so the increment needs no lock. Indirect calls count too:
// applyScaleWithCenter adds two, through paintCenter and paintScaleRect.
thread_local quint64 paintBoundsWorkedOut = 0;
}  // namespace

quint64 PaintProperty::paintBoundsOnThisThread() {
    return paintBoundsWorkedOut;
}

QRectF PaintProperty::paintBounds() const {
    ++paintBoundsWorkedOut;
    return operateMatrix().mapRect(rect());
}

QPointF PaintProperty::paintCenter() const {
    return paintBounds().center();
}

QPainterPath PaintProperty::paintPath() const {
    QPainterPath path;
    path.addRect(rect());
    return operateMatrix().toTransform().map(path);
}

QRectF PaintProperty::scaleRect() const {
    return (scaleMatrix() * skewMatrix()).mapRect(rect());
}

// Changes the caller's matrix in place and returns that same object. The shift goes on the left,
// so it acts after everything already in the matrix.
Matrix4& PaintProperty::translateToSelfCenter(Matrix4& matrix) const {
    const QPointF mapped = matrix.map(rect().center());
    const QPointF center = paintCenter();
    matrix = Matrix4::translation(center.x() - mapped.x(), center.y() - mapped.y()) * matrix;
    return matrix;
}

QRectF PaintProperty::paintScaleRect() const {
    Matrix4 m = scaleMatrix() * skewMatrix();
    return translateToSelfCenter(m).mapRect(rect());
}

// Turns the unrotated box about its own centre, then takes the upright bounds of the result.
QRectF PaintProperty::paintScaleRotateBounds() const {
    const QRectF r = paintScaleRect();
    return createRotateMatrix(r.center(), angle).mapRect(r);
}

void PaintProperty::applyTranslate(const Matrix4& matrix) {
    const QPointF p = matrix.map(anchor());
    left = p.x();
    top = p.y();
}

void PaintProperty::applyRotate(const Matrix4& matrix, bool absolute) {
    applyTranslate(matrix);
    const double r = Matrix4Ex::rotation(matrix);
    angle = NumEx::sanitizeRadians(absolute ? r : angle + r);
}

void PaintProperty::applyScale(double sx, double sy) {
    // A negative factor mirrors; a positive one keeps whatever mirroring the element already has.
    const double a = scaleX * sx;
    const double b = scaleY * sy;
    // Both products are checked before either is stored, so a bad factor on one axis leaves the
    // other untouched too.
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    scaleX = std::abs(a);
    scaleY = std::abs(b);
    if (sx < 0) flipX = !flipX;
    if (sy < 0) flipY = !flipY;
}

// The decomposition sets shape but not position, so the new centre is measured afterwards and left
// and top make up the difference. A 100 by 50 box at (10, 20), doubled about the origin, has its
// centre sent from (60, 45) to (120, 90); the doubled box still at (10, 20) is centred on (110,
// 70), so it moves by (10, 20) to (20, 40).
void PaintProperty::applyScaleWithCenter(const Matrix4& matrix) {
    const QPointF p = matrix.map(paintCenter());
    PaintProperty next = *this;
    next.qrDecomposition(matrix * operateMatrix());
    const QPointF c = next.paintScaleRect().center();
    next.left += p.x() - c.x();
    next.top += p.y() - c.y();
    // A degenerate or non-finite outside matrix must not poison the geometry with NaN.
    for (double v : {next.left, next.top, next.scaleX, next.scaleY, next.skewX, next.angle}) {
        if (!std::isfinite(v)) return;
    }
    *this = next;
}

// Flips are overwritten, not toggled as in applyScale, because the matrix passed in already
// carries the current ones. A scale of -2 is stored as 2 with the flip set.
void PaintProperty::qrDecomposition(const Matrix4& matrix) {
    const auto q = Matrix4Ex::qrDecomposition(matrix);
    for (double v : q) {
        if (!std::isfinite(v)) return;
    }
    angle = NumEx::sanitizeRadians(q[0]);
    scaleX = std::abs(q[1]);
    scaleY = std::abs(q[2]);
    skewX = q[3];
    skewY = q[4];
    flipX = q[1] < 0;
    flipY = q[2] < 0;
}

// Only the box is replaced; scale, skew, angle and flips stay, and nullopt changes nothing.
void PaintProperty::initWith(const std::optional<QRectF>& r) {
    if (!r) return;
    left = r->left();
    top = r->top();
    width = r->width();
    height = r->height();
}

PaintState::PaintState() : elementUuid(uuid()) {}

// A missing name prints the same as one that reads "null".
QString PaintState::toString() const {
    return QStringLiteral("PaintState{elementUuid: ") + elementUuid + QStringLiteral(", elementName: ") +
           (elementName ? *elementName : QStringLiteral("null")) + QStringLiteral(", isLockRatio: ") +
           boolText(isLockRatio) + QStringLiteral(", isVisible: ") + boolText(isVisible) +
           QStringLiteral(", isLockOperate: ") + boolText(isLockOperate) + QLatin1Char('}');
}

}  // namespace kx

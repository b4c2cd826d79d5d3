#pragma once

#include <QMarginsF>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVariant>

namespace kx {

// A rectangle with elliptic corners, as QPainter::drawRoundedRect takes it.
struct RRect {
    QRectF rect;
    double rx = 0;
    double ry = 0;

    QPainterPath toPath() const;
    bool operator==(const RRect&) const = default;
};

namespace RectEx {

inline QPointF rb(const QRectF& r) {
    return r.bottomRight();
}
QPainterPath toPath(const QRectF& r);
// Grown by insets side by side or by one number all round.
QRectF inflateValue(const QRectF& r, const QMarginsF& insets);
QRectF inflateValue(const QRectF& r, double value);
// As above for a value of either kind; any other value, an empty one included, changes nothing.
QRectF inflateValue(const QRectF& r, const QVariant& value);
QRectF deflateValue(const QRectF& r, double value);
inline QRectF plus(const QRectF& r, const QPointF& offset) {
    return r.translated(offset);
}
inline QRectF minus(const QRectF& r, const QPointF& offset) {
    return r.translated(-offset);
}
inline RRect toRRect(const QRectF& r) {
    return {r, 4, 4};
}
inline RRect toRRectFromXY(const QRectF& r, double rx, double ry) {
    return {r, rx, ry};
}
// Empty as the canvas counts it: left >= right or top >= bottom (NaN sides count as empty).
inline bool isEmpty(const QRectF& r) {
    return !(r.left() < r.right()) || !(r.top() < r.bottom());
}
// Bounds of both, also when one has no width or no height (QRectF::united skips null ones).
QRectF expandToInclude(const QRectF& a, const QRectF& b);

}  // namespace RectEx

namespace SizeEx {

inline QRectF toRect(const QSizeF& s) {
    return QRectF(QPointF(0, 0), s);
}

}  // namespace SizeEx

}  // namespace kx

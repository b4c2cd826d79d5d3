/*
 * Rectangle helpers that work on edges instead of position and size: growing moves each side
 * outwards, and the union takes the outermost side of each pair. The shrinking and variant forms
 * end in the same growing functions.
 */
#include "foundation/geometry/rect_ex.h"

#include <algorithm>

namespace kx {

QPainterPath RRect::toPath() const {
    QPainterPath path;
    path.addRoundedRect(rect, rx, ry);
    return path;
}

namespace RectEx {

QPainterPath toPath(const QRectF& r) {
    QPainterPath path;
    path.addRect(r);
    return path;
}

QRectF inflateValue(const QRectF& r, const QMarginsF& insets) {
    return QRectF(QPointF(r.left() - insets.left(), r.top() - insets.top()),
                  QPointF(r.right() + insets.right(), r.bottom() + insets.bottom()));
}

QRectF inflateValue(const QRectF& r, double value) {
    return QRectF(QPointF(r.left() - value, r.top() - value), QPointF(r.right() + value, r.bottom() + value));
}

QRectF inflateValue(const QRectF& r, const QVariant& value) {
    // Margins are matched by exact type; the switch below then takes the listed number types, so
    // text such as "5" leaves the rectangle alone.
    if (value.metaType() == QMetaType::fromType<QMarginsF>())
        return inflateValue(r, value.value<QMarginsF>());
    switch (value.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return inflateValue(r, value.toDouble());
        default:
            return r;
    }
}

QRectF deflateValue(const QRectF& r, double value) {
    // Too large a value crosses the sides: 6 off a rectangle from 0 to 10 gives left 6 and right
    // 4, which isEmpty counts as empty.
    return inflateValue(r, -value);
}

QRectF expandToInclude(const QRectF& a, const QRectF& b) {
    return QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                  QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

}  // namespace RectEx

}  // namespace kx

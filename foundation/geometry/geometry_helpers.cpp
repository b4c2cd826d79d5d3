/*
 * Works out points, distances, angles, circle centres and alignment offsets with plain arithmetic.
 * The functions are independent of each other and share no state. The last one can also move a
 * widget.
 */
#include "foundation/geometry/geometry_helpers.h"

#include <QWidget>
#include <cmath>

namespace kx {

// NaN fails both comparisons, so it needs its own test to end up at max.
double clamp(double value, double min, double max) {
    if (value < min) return min;
    if (value > max || std::isnan(value)) return max;
    return value;
}

QPointF center(const QPointF& a, const QPointF& b) {
    return {(a.x() + b.x()) / 2, (a.y() + b.y()) / 2};
}

double distance(const QPointF& a, const QPointF& b) {
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return std::sqrt(dx * dx + dy * dy);
}

// Each atan2 lies within [-π, π], so the difference can approach a full turn: directions of 170°
// and then -170° give -340°, not 20°.
double angleBetween(const QPointF& a1, const QPointF& a2, const QPointF& b1, const QPointF& b2) {
    return std::atan2(b2.y() - b1.y(), b2.x() - b1.x()) - std::atan2(a2.y() - a1.y(), a2.x() - a1.x());
}

std::optional<std::array<QPointF, 2>> centerOfCircleRadius(const QPointF& p1, const QPointF& p2, double r) {
    const double x1 = p1.x(), y1 = p1.y(), x2 = p2.x(), y2 = p2.y();
    if (x1 == x2 && y1 == y2) return std::nullopt;
    const double mx = (x1 + x2) / 2;
    const double my = (y1 + y2) / 2;
    // Squared half chord; h2 below is the squared distance from the chord's midpoint to either
    // centre. For (0, 0), (6, 0) and r = 5 they are 9 and 16, so the centres are (3, 4) and (3,
    // -4).
    const double halfChord2 = ((mx - x1) * (mx - x1) + (my - y1) * (my - y1));
    const double h2 = r * r - halfChord2;
    // A radius of exactly half the chord, written with a few decimals, comes out a hair short:
    // that is a half circle, not a missing one.
    if (!(h2 >= -1e-9 * halfChord2)) return std::nullopt;

    // A vertical chord makes k infinite and kp zero, which the general branch handles; only a
    // horizontal chord, whose bisector has no finite slope, needs the separate case.
    const double k = (y2 - y1) / (x2 - x1);
    if (k != 0) {
        const double kp = -1 / k;
        const double e = kp * kp * (x1 + x2);
        const double f = -2 * mx - e;
        const double g = 1 + kp * kp;
        // Discriminant of g*u² + f*u + const = 0, where u is the x of a point on the bisector at
        // distance r from p1. It can round below zero, hence the max before the root.
        const double d = f * f - 4 * g * (mx * mx + e * (x1 + x2) / 4 - (r * r - halfChord2));
        const double root = std::sqrt(std::max(d, 0.0));
        const double u1 = (-f + root) / (2 * g);
        const double u2 = (-f - root) / (2 * g);
        return std::array{QPointF(u1, kp * (u1 - mx) + my), QPointF(u2, kp * (u2 - mx) + my)};
    }
    const double s = std::sqrt(std::max(r * r - (x1 - x2) * (x1 - x2) / 4, 0.0));
    return std::array{QPointF(mx, y1 + s), QPointF(mx, y1 - s)};
}

QPointF alignChildOffset(Qt::Alignment alignment, const QSizeF& parentSize, std::optional<QSizeF> childSize,
                         QWidget* child) {
    // An explicit childSize wins over the widget's own size.
    const QSizeF size = childSize ? *childSize : child ? QSizeF(child->size()) : QSizeF(0, 0);
    // Negative when the child is larger than its parent: widths 100 and 140 centred give x = -20.
    const double freeW = parentSize.width() - size.width();
    const double freeH = parentSize.height() - size.height();
    double x = 0;
    if (alignment & Qt::AlignHCenter)
        x = freeW / 2;
    else if (alignment & Qt::AlignRight)
        x = freeW;
    double y = 0;
    if (alignment & Qt::AlignVCenter)
        y = freeH / 2;
    else if (alignment & Qt::AlignBottom)
        y = freeH;
    const QPointF offset(x, y);
    // The widget lands on whole pixels, while the returned offset keeps its fraction.
    if (child) child->move(offset.toPoint());
    return offset;
}

}  // namespace kx

#pragma once

#include <QPointF>
#include <QSizeF>
#include <Qt>
#include <array>
#include <optional>

class QWidget;

namespace kx {

// min below min; max above max and for NaN.
double clamp(double value, double min, double max);
QPointF center(const QPointF& a, const QPointF& b);
double distance(const QPointF& a, const QPointF& b);
// Direction of b1->b2 minus direction of a1->a2, radians, not normalised.
double angleBetween(const QPointF& a1, const QPointF& a2, const QPointF& b1, const QPointF& b2);

// Centres of the two circles of radius r through p1 and p2, both on the chord's perpendicular
// bisector. None when there is no such circle (r shorter than half the chord, beyond rounding)
// or no single pair (equal points).
std::optional<std::array<QPointF, 2>> centerOfCircleRadius(const QPointF& p1, const QPointF& p2, double r);

// Offset of a child inside its parent for the alignment (leading counts as left). The child size
// defaults to the child's size, else zero; a given child is moved there.
QPointF alignChildOffset(Qt::Alignment alignment, const QSizeF& parentSize,
                         std::optional<QSizeF> childSize = std::nullopt, QWidget* child = nullptr);

}  // namespace kx

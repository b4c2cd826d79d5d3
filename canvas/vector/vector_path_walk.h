#pragma once

#include <QPainterPath>
#include <QPointF>
#include <functional>

namespace kx::VectorPathWalk {

// One sample: its number within the contour, its distance as a share of the contour's length, the
// contour's number, the position, the heading (−atan2 of the tangent, never −0) and whether the contour
// is closed.
using SampleAction = std::function<void(int index, double ratio, int contour, const QPointF& position,
                                        double angle, bool closed)>;

// Samples every contour of the path from its start every `step` along its length, the last sample
// exactly at its end; contours without length are left out. Linear in the size of the path.
void eachPathMetrics(const QPainterPath& path, const SampleAction& action, double step);

}  // namespace kx::VectorPathWalk

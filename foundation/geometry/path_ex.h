#pragma once

#include <QPainterPath>
#include <QRectF>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/geometry/matrix4.h"

namespace kx {

// One sample of a path walk: the sample's number within its contour, its distance as a share of
// the contour's length, the contour's number, the position, the heading (−atan2 of the tangent:
// 0 heading right, −π/2 heading down the y-down plane) and whether the contour is closed.
using PathSampleAction = std::function<void(int index, double ratio, int contour, const QPointF& position,
                                            double angle, bool closed)>;

namespace PathEx {

inline constexpr double defaultSampleStep = 0.025;

QRectF getExactBounds(const QPainterPath& path);
// Bounds with no area (a straight line or nothing) count as empty.
bool isEmpty(const QPainterPath& path);
bool intersects(const QPainterPath& path, const QPainterPath& other);
QPainterPath transformPath(const QPainterPath& path, const std::optional<Matrix4>& matrix = std::nullopt);
QPainterPath moveToZero(const QPainterPath& path, std::optional<double> width = std::nullopt,
                        std::optional<double> height = std::nullopt);

// Samples every contour from its start every step along its length, the last sample exactly at
// its end. Linear in the size of the path. Answers false, sampling nothing, for a step that is
// not a positive number; contours whose length is not finite are skipped.
bool eachPathMetrics(const QPainterPath& path, const PathSampleAction& action,
                     double step = defaultSampleStep);

}  // namespace PathEx

namespace ListPathEx {

// Union of all bounds; the zero rectangle for no paths.
QRectF getExactBounds(const std::vector<QPainterPath>& paths);
std::vector<QPainterPath> transformPath(const std::vector<QPainterPath>& paths, const Matrix4& matrix);
// Moves the paths' common top-left corner to the origin, first scaling them about it to the
// given width and height when either is given.
std::vector<QPainterPath> moveToZero(const std::vector<QPainterPath>& paths,
                                     std::optional<double> width = std::nullopt,
                                     std::optional<double> height = std::nullopt);

}  // namespace ListPathEx

}  // namespace kx

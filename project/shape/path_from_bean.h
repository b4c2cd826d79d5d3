#pragma once

#include <QPainterPath>
#include <optional>

#include "project/bean/element_bean.h"
#include "project/shape/shape_path_services.h"

namespace kx {

// The heart shape, drawn in a 24 by 24 box; the element scales it to its own size.
inline constexpr const char* kHeartSvgPathData =
    "M12 21.593c-5.63-5.539-11-10.297-11-14.402 0-3.791 3.068-5.191 5.281-5.191 1.312 0 4.151.501 5.719 "
    "4.457 1.59-3.968 4.464-4.447 5.726-4.447 2.54 0 5.274 1.621 5.274 5.181 0 4.069-5.136 8.625-11 14.402";

// Polygons and stars with more corners than this are drawn with this many; a damaged project must
// not be able to make the program build a path of billions of points.
inline constexpr qint64 kMaxShapeCorners = 10000;

// The path an element record draws, in logical pixels, or no value for kinds that draw no path and
// for records missing the data their kind needs. The element moves and scales it to its own bounds.
std::optional<QPainterPath> createPathFromBean(const ElementBean* bean, const ShapePathServices& services);

// The record of a new shape from the shape buttons: 10 by 10 mm (a line 10 by 1 mm), sharp corners,
// star depth 40.
ElementBean createShapeElementBean(qint64 kind, qint64 side = 3);

}  // namespace kx

#pragma once

#include <QPointF>

namespace kx {

// One sample handed to a vector writer.
struct VectorPoint {
    static constexpr int typeMove = 0;  // first point of a contour
    static constexpr int typeLine = 1;  // bit 0: a line point

    QPointF position;  // scene position, logical pixels
    double angle = 0;  // tangent heading, radians (−atan2 of the tangent)
    int type = typeMove;
};

}  // namespace kx

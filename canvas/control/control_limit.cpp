/*
 * Adjusts a requested move or scale against the object's limits: a move is judged by where the
 * left and top edges land, a scale by the resulting width and height.
 */
#include "canvas/control/control_limit.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// Not-a-number goes to the maximum, like any value above it.
double clampValue(double value, double min, double max) {
    // Both comparisons below are false for not-a-number, so it would otherwise come back
    // unchanged.
    if (std::isnan(value)) return max;
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

}  // namespace

std::array<double, 2> ControlLimit::limitTranslate(const std::optional<QRectF>& bounds, double dx,
                                                   double dy) const {
    if (!bounds) return {clampValue(dx, minLeft, maxLeft), clampValue(dy, minTop, maxTop)};
    // With left 9990 and dx 50 the edge stops at 10000, so the returned offset is 10.
    const double left = clampValue(bounds->left() + dx, minLeft, maxLeft);
    const double top = clampValue(bounds->top() + dy, minTop, maxTop);
    return {left - bounds->left(), top - bounds->top()};
}

std::array<double, 2> ControlLimit::limitScale(bool lockRatio, const std::optional<QRectF>& bounds, double sx,
                                               double sy) const {
    // No size at all: left for the caller to refuse, not raised to the smallest size.
    if (!bounds || sx <= 0 || sy <= 0) return {sx, sy};
    const double w = bounds->width();
    const double h = bounds->height();
    // A zero side cannot be divided by, so the requested factor becomes its own limit.
    const double minSx = w == 0 ? sx : minWidth / w;
    const double minSy = h == 0 ? sy : minHeight / h;
    const double maxSx = w == 0 ? sx : maxWidth / w;
    const double maxSy = h == 0 ? sy : maxHeight / h;
    if (!lockRatio) return {clampValue(sx, minSx, maxSx), clampValue(sy, minSy, maxSy)};
    if (sx < minSx || sy < minSy) {
        // The larger minimum satisfies both sides: 10 x 100 scaled by 0.05 gets 0.1, giving 1 x
        // 10.
        const double s = std::max(minSx, minSy);
        return {s, s};
    }
    if (sx > maxSx || sy > maxSy || std::isnan(sx) || std::isnan(sy)) {
        const double s = std::min(maxSx, maxSy);
        return {s, s};
    }
    return {sx, sy};
}

}  // namespace kx

/*
 * Works out a box's size from its content, padding, own bounds and the parent's bounds.
 * constrainSize() prepares a clamped size per axis, lets the axis's sizing rule choose, and
 * finally lets a tight parent override the choice.
 */
#include "ui_kit/layout/box_constraints.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {
double clampTo(double v, double lo, double hi) {
    // A minimum above the maximum gives way to the maximum.
    return std::max(std::min(v, hi), std::min(lo, hi));
}

double axis(std::optional<ConstraintsType> type, double content, double clamped, double ownMin, double ownMax,
            double parentMax) {
    // Only the box's own bounds apply: content 300 with no own maximum stays 300 under a parent
    // maximum of 200, unless the parent is tight.
    if (type == ConstraintsType::wrapContent) return clampTo(content, ownMin, ownMax);
    if (type == ConstraintsType::matchParent) {
        // An unbounded parent cannot be filled, so the own maximum is used, or failing that the
        // clamped content size.
        if (std::isfinite(parentMax)) return parentMax;
        if (std::isfinite(ownMax)) return ownMax;
    }
    return clamped;
}
}  // namespace

double BoxConstraints::constrainWidth(double w) const {
    return clampTo(w, minWidth, maxWidth);
}

double BoxConstraints::constrainHeight(double h) const {
    return clampTo(h, minHeight, maxHeight);
}

QSizeF LayoutBoxConstraints::constrainSize(const BoxConstraints& parent, QSizeF content,
                                           QMarginsF padding) const {
    const double w = content.width() + padding.left() + padding.right();
    const double h = content.height() + padding.top() + padding.bottom();
    // The parent clamps last: 300 with an own maximum of 250 and a parent maximum of 200 gives
    // 200.
    const double cw = parent.constrainWidth(constrainWidth(w));
    const double ch = parent.constrainHeight(constrainHeight(h));
    double width = axis(widthType, w, cw, minWidth, maxWidth, parent.maxWidth);
    double height = axis(heightType, h, ch, minHeight, maxHeight, parent.maxHeight);
    if (parent.hasTightWidth()) width = parent.maxWidth;
    if (parent.hasTightHeight()) height = parent.maxHeight;
    return {width, height};
}

}  // namespace kx

#pragma once

#include <QMarginsF>
#include <QSizeF>
#include <limits>
#include <optional>

namespace kx {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The smallest and largest size a box may take, as a parent hands them to a child.
struct BoxConstraints {
    double minWidth = 0;
    double maxWidth = kInfinity;
    double minHeight = 0;
    double maxHeight = kInfinity;

    static BoxConstraints tight(QSizeF size) {
        return {size.width(), size.width(), size.height(), size.height()};
    }
    static BoxConstraints tightForWidth(double width) { return {width, width, 0, kInfinity}; }

    bool hasTightWidth() const { return minWidth >= maxWidth; }
    bool hasTightHeight() const { return minHeight >= maxHeight; }
    double constrainWidth(double w) const;
    double constrainHeight(double h) const;
    QSizeF constrain(QSizeF size) const {
        return {constrainWidth(size.width()), constrainHeight(size.height())};
    }
    bool operator==(const BoxConstraints&) const = default;
};

// How a box sizes itself along one axis: the parent's bound, or its content's size.
enum class ConstraintsType { matchParent, wrapContent };

// Box constraints with a sizing rule per axis.
struct LayoutBoxConstraints : BoxConstraints {
    std::optional<ConstraintsType> widthType;
    std::optional<ConstraintsType> heightType;

    // The box's size for its content (plus padding) within its own and the parent's bounds.
    QSizeF constrainSize(const BoxConstraints& parent, QSizeF content, QMarginsF padding = {}) const;
};

}  // namespace kx

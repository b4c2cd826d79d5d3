#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "ui_kit/layout/box_constraints.h"

namespace kx {

enum class FlowMainAxisAlignment { start, center, end };

// What one child of a flow asks for itself.
struct FlowLayoutData {
    std::optional<BoxConstraints> constraints;
    std::optional<double> weight;
    int excludeGapCount = 0;
    // Placed on a sibling's place instead of in a line.
    bool stack = false;
};

struct FlowSettings {
    QMarginsF padding;
    double childGap = 0;
    std::optional<double> childHorizontalGap;
    std::optional<double> childVerticalGap;
    LayoutBoxConstraints selfConstraints;
    std::optional<BoxConstraints> childConstraints;
    // Child counts for which children share the width equally; "" means every count.
    std::optional<QString> equalWidthRange;
    std::optional<int> lineMaxChildCount;
    FlowMainAxisAlignment mainAxisAlignment = FlowMainAxisAlignment::start;
};

struct FlowChild {
    FlowLayoutData data;
    // The child's size under the given constraints.
    std::function<QSizeF(const BoxConstraints&)> measure;
};

struct FlowResult {
    std::vector<BoxConstraints> constraints;
    std::vector<QSizeF> sizes;
    std::vector<QPointF> offsets;
    std::vector<std::vector<int>> lines;
    QSizeF contentSize;
    QSizeF size;
};

// Lays children left to right in lines with gaps: the computation behind FlowLayout, free of
// widgets so it can be checked number by number. lastContentWidth is the content width of the
// previous layout, which an unbounded parent uses as the reference width.
FlowResult computeFlow(const FlowSettings& settings, const std::vector<FlowChild>& children,
                       const BoxConstraints& parent, double lastContentWidth = 0);

}  // namespace kx

#pragma once

#include <QRectF>
#include <array>
#include <optional>

namespace kx {

// Keeps positions and sizes that the selection commands produce within what the canvas handles.
class ControlLimit {
public:
    double minLeft = -10000, maxLeft = 10000;
    double minTop = -10000, maxTop = 10000;
    double minWidth = 1, minHeight = 1;
    double maxWidth = 10000, maxHeight = 10000;

    std::array<double, 2> limitTranslate(const std::optional<QRectF>& bounds, double dx, double dy) const;
    std::array<double, 2> limitScale(bool lockRatio, const std::optional<QRectF>& bounds, double sx,
                                     double sy) const;
};

}  // namespace kx

#pragma once

#include <QString>
#include <functional>

namespace kx {

class CanvasIconWidget;

// A small icon button of the panels: the canvas SVG asset at the given size, the text only as
// tooltip.
CanvasIconWidget* tooltipIconButton(const QString& svgKey, const QString& tooltip,
                                    std::function<void()> onTap, bool enable = true, int size = 20);

}  // namespace kx

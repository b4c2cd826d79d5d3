/*
 * Names the choices for lining up, evening out and restacking elements on the canvas.
 */
#pragma once

namespace kx {

enum class CanvasAlignType { left, top, right, bottom, center, horizontalCenter, verticalCenter };
enum class CanvasAverageType { horizontal, vertical, height, width, size };
enum class CanvasArrangeType { up, down, top, bottom };

}  // namespace kx

/*
 * Nests two optional matrices through CanvasEx::withMatrix, so a drawn point passes through the
 * canvas matrix first and the origin matrix second.
 */
#include "foundation/paint/paint_meta.h"

namespace kx {

void PaintMeta::withPaintMatrix(QPainter& canvas, const CanvasEx::DrawAction& action) const {
    CanvasEx::withMatrix(canvas, originMatrix,
                         [&](QPainter& c) { CanvasEx::withMatrix(c, canvasMatrix, action); });
}

}  // namespace kx

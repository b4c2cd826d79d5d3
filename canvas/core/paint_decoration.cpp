/*
 * Runs the stored callback on a canvas shifted by the offset; an empty callback draws nothing.
 */
#include "canvas/core/paint_decoration.h"

#include "foundation/paint/canvas_ex.h"

namespace kx {

void PaintBoxPainter::paint(QPainter& canvas, const QPointF& offset, std::optional<QSizeF> size) const {
    if (!draw_) return;
    CanvasEx::withOffset(canvas, offset, [&](QPainter& c) { draw_(c, size.value_or(QSizeF(0, 0))); });
}

}  // namespace kx

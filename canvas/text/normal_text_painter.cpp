/*
 * Lays the whole text out as one padded block, turned a quarter when vertical, and draws it so
 * that the turned box lands at the requested offset.
 */
#include "canvas/text/normal_text_painter.h"

#include <numbers>

#include "foundation/geometry/matrix4_ex.h"
#include "foundation/paint/canvas_ex.h"

namespace kx {

void NormalTextPainter::initPainter() {
    textLayout = createBaseTextPainter(text.value_or(QString()));
    bounds = QRectF(0, 0, textLayout->width() + boxPadding, textLayout->height() + boxPadding);
    verticalMatrix.reset();
    if (orientation == 1) {
        verticalMatrix = createRotateMatrix(bounds.center(), std::numbers::pi / 2);
        // Turning about the centre moves the corner: a 100 by 30 box becomes 30 by 100 at (35,
        // -35), which painterText subtracts again.
        bounds = verticalMatrix->mapRect(bounds);
    }
    laidOut_ = true;
}

void NormalTextPainter::painterText(QPainter& canvas, const QPointF& offset) {
    if (!laidOut_) initPainter();
    // The padding is applied inside the turn so vertical text stays within its box.
    CanvasEx::withTranslate(canvas, offset.x() - bounds.left(), offset.y() - bounds.top(), [&](QPainter& c) {
        CanvasEx::withMatrix(c, verticalMatrix,
                             [&](QPainter& inner) { textLayout->paint(inner, QPointF(textLeft, textTop)); });
    });
}

}  // namespace kx

/*
 * Draws an element's text through its text painter, under the element's operate matrix when it has
 * a paint property, and then runs the base class's own painting.
 */
#include "canvas/element/text_element_painter.h"

#include "canvas/text/normal_text_painter.h"
#include "foundation/paint/canvas_ex.h"

namespace kx {

void TextElementPainter::initElementPainterFromText(const QString& text) {
    auto painter = std::make_shared<NormalTextPainter>();
    painter->text = text;
    textPainter = painter;
}

void TextElementPainter::onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) {
    paintItTextPainter(canvas, textPainter.get());
    ElementPainter::onPaintingSelf(canvas, paintMeta);
}

void TextElementPainter::paintItTextPainter(QPainter& canvas, BaseTextPainter* painter) {
    if (!painter) return;
    std::optional<Matrix4> matrix;
    if (paintProperty()) matrix = paintProperty()->operateMatrix();
    CanvasEx::withMatrix(canvas, matrix, [&](QPainter& c) { painter->painterText(c, QPointF()); });
}

ElementPtr TextElementPainter::newOfSameKind() const {
    auto copy = std::make_shared<TextElementPainter>();
    // The painter is held by shared pointer, so it is cloned; copying the pointer would leave both
    // elements changing one text.
    if (textPainter) copy->textPainter = textPainter->clone();
    return copy;
}

}  // namespace kx

#include "canvas/element/path_element_painter.h"

#include "foundation/paint/canvas_ex.h"

namespace kx {

void PathElementPainter::onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) {
    if (path) {
        QPainterPath shape = *operatePath();
        shape.setFillRule(Qt::OddEvenFill);
        paint.applyTo(canvas);
        canvas.drawPath(shape);
    }
    ElementPainter::onPaintingSelf(canvas, paintMeta);
}

ElementPtr PathElementPainter::newOfSameKind() const {
    auto copy = std::make_shared<PathElementPainter>();
    copy->path = path;
    return copy;
}

void ImageElementPainter::onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) {
    onPaintingImage(canvas);
    ElementPainter::onPaintingSelf(canvas, paintMeta);
}

void ImageElementPainter::onPaintingImage(QPainter& canvas) {
    if (image.isNull() || !paintProperty()) return;
    CanvasEx::withMatrix(canvas, paintProperty()->operateMatrix(), [&](QPainter& c) {
        c.setRenderHint(QPainter::SmoothPixmapTransform);
        c.drawImage(paintProperty()->rect(), image);
    });
}

ElementPtr ImageElementPainter::newOfSameKind() const {
    auto copy = std::make_shared<ImageElementPainter>();
    copy->image = image;
    return copy;
}

}  // namespace kx

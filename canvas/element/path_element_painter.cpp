#include "canvas/element/path_element_painter.h"

#include <cstring>

#include "foundation/paint/canvas_ex.h"

namespace kx {

namespace {

// Whether two paths share their data. A path changed in place while the cache holds a copy of it
// detaches first, so sharing means unchanged; comparing the elements would cost what the cache saves.
bool sharesData(const QPainterPath& a, const QPainterPath& b) {
    static_assert(sizeof(QPainterPath) == sizeof(void*), "a QPainterPath is one pointer to its data");
    return std::memcmp(&a, &b, sizeof(QPainterPath)) == 0;
}

}  // namespace

const QPainterPath& PathElementPainter::paintedShape() const {
    if (!shapeCache_ || !sharesData(shapeCache_->source, *path) || shapeCache_->property != paintProperty()) {
        QPainterPath shape = *operatePath();
        shape.setFillRule(Qt::OddEvenFill);
        shapeCache_ = ShapeCache{paintProperty(), *path, std::move(shape)};
    }
    return shapeCache_->shape;
}

void PathElementPainter::onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) {
    if (path) {
        paint.applyTo(canvas);
        canvas.drawPath(paintedShape());
    }
    ElementPainter::onPaintingSelf(canvas, paintMeta);
}

std::function<void(QPainter&)> PathElementPainter::paintingOffThread(const PaintMeta& paintMeta) {
    onPaintingSelfBefore(paintMeta);
    if (!path) return [](QPainter&) {};
    // A copy of its own: the shape's data computes caches lazily, which two threads must not share.
    QPainterPath shape;
    shape.addPath(paintedShape());
    shape.setFillRule(Qt::OddEvenFill);
    return [paint = paint, shape = std::move(shape)](QPainter& canvas) {
        paint.applyTo(canvas);
        canvas.drawPath(shape);
    };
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

std::function<void(QPainter&)> ImageElementPainter::paintingOffThread(const PaintMeta& paintMeta) {
    onPaintingSelfBefore(paintMeta);
    if (image.isNull() || !paintProperty()) return [](QPainter&) {};
    return [image = image, matrix = paintProperty()->operateMatrix().toTransform(),
            rect = paintProperty()->rect()](QPainter& canvas) {
        canvas.setTransform(matrix, true);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(rect, image);
    };
}

ElementPtr ImageElementPainter::newOfSameKind() const {
    auto copy = std::make_shared<ImageElementPainter>();
    copy->image = image;
    return copy;
}

}  // namespace kx

#include "canvas/element/path_element_painter.h"

#include <QCoreApplication>
#include <QThread>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "canvas/core/canvas_delegate.h"
#include "foundation/paint/canvas_ex.h"

namespace kx {

namespace {

// Whether two paths share their data. A path changed in place while the cache holds a copy of it
// detaches first, so sharing means unchanged; comparing the elements would cost what the cache saves.
bool sharesData(const QPainterPath& a, const QPainterPath& b) {
    static_assert(sizeof(QPainterPath) == sizeof(void*), "a QPainterPath is one pointer to its data");
    return std::memcmp(&a, &b, sizeof(QPainterPath)) == 0;
}

// What a kept outline holds once drawn, as measured with Qt 6's raster engine: the mapped path, and
// the flattened copy the engine attaches to a path it draws (about 3 KB even for a few curves).
constexpr qint64 kShapeBytes = 3584;
constexpr qint64 kShapeElementBytes = 48;

bool onUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

thread_local quint64 shapesMapped = 0;

}  // namespace

// The outlines kept by all path elements, least recently drawn last. Only the UI thread keeps and
// reads them, but an element may go on any thread; the lock covers the list and every drop.
struct KeptShapes {
    std::mutex lock;
    const PathElementPainter* first = nullptr;
    const PathElementPainter* last = nullptr;
    qsizetype count = 0;
    qint64 bytes = 0;
    qint64 budget = PathElementPainter::defaultKeptShapeBudget;

    // Never destroyed: an element may go after the statics.
    static KeptShapes& def() {
        static KeptShapes kept;
        return kept;
    }

    void unlink(const PathElementPainter& element) {
        (element.keptPrev_ ? element.keptPrev_->keptNext_ : first) = element.keptNext_;
        (element.keptNext_ ? element.keptNext_->keptPrev_ : last) = element.keptPrev_;
        element.keptPrev_ = nullptr;
        element.keptNext_ = nullptr;
    }
    void pushFront(const PathElementPainter& element) {
        element.keptNext_ = first;
        (first ? first->keptPrev_ : last) = &element;
        first = &element;
    }
    void drop(const PathElementPainter& element) {
        if (!element.shapeCache_) return;
        unlink(element);
        --count;
        bytes -= element.shapeCache_->bytes;
        element.shapeCache_.reset();
    }
    void trim() {
        while (bytes > budget && last) drop(*last);
    }
};
static_assert(std::is_trivially_destructible_v<std::mutex>, "the kept outlines outlive every element");

PathElementPainter::~PathElementPainter() {
    dropKeptShape();
}

qsizetype PathElementPainter::keptShapeCount() {
    KeptShapes& kept = KeptShapes::def();
    const std::lock_guard guard(kept.lock);
    return kept.count;
}

qint64 PathElementPainter::keptShapeBytes() {
    KeptShapes& kept = KeptShapes::def();
    const std::lock_guard guard(kept.lock);
    return kept.bytes;
}

void PathElementPainter::setKeptShapeBudget(qint64 bytes) {
    KeptShapes& kept = KeptShapes::def();
    const std::lock_guard guard(kept.lock);
    kept.budget = bytes;
    kept.trim();
}

quint64 PathElementPainter::shapesMappedOnThisThread() {
    return shapesMapped;
}

QPainterPath PathElementPainter::mappedShape() const {
    ++shapesMapped;
    QPainterPath shape = *operatePath();
    shape.setFillRule(Qt::OddEvenFill);
    return shape;
}

std::optional<QPainterPath> PathElementPainter::keptShape() const {
    // Another thread neither reads nor keeps one: the UI thread may drop it meanwhile.
    if (!shapeCache_ || !onUiThread()) return std::nullopt;
    if (!sharesData(shapeCache_->source, *path) || shapeCache_->property != paintProperty()) {
        dropKeptShape();
        return std::nullopt;
    }
    return shapeCache_->shape;
}

QPainterPath PathElementPainter::shapeToDraw(const PaintMeta& paintMeta) const {
    std::optional<QPainterPath> shape = keptShape();
    const QObject* delegate = canvasDelegate();
    // A frame of the screen is drawn again and again; a picture, a preview or a job draws it once.
    if (!delegate || paintMeta.hostObject() != delegate || !onUiThread())
        return shape ? *std::move(shape) : mappedShape();
    KeptShapes& kept = KeptShapes::def();
    const std::lock_guard guard(kept.lock);
    if (shape) {
        kept.unlink(*this);
        kept.pushFront(*this);
        return *std::move(shape);
    }
    QPainterPath mapped = mappedShape();
    const qint64 bytes = kShapeBytes + kShapeElementBytes * mapped.elementCount();
    if (bytes > kept.budget) return mapped;
    shapeCache_ = ShapeCache{paintProperty(), *path, mapped, bytes};
    kept.pushFront(*this);
    ++kept.count;
    kept.bytes += bytes;
    kept.trim();
    return mapped;
}

void PathElementPainter::dropKeptShape() const {
    KeptShapes& kept = KeptShapes::def();
    const std::lock_guard guard(kept.lock);
    kept.drop(*this);
}

void PathElementPainter::onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) {
    if (path) {
        paint.applyTo(canvas);
        canvas.drawPath(shapeToDraw(paintMeta));
    }
    ElementPainter::onPaintingSelf(canvas, paintMeta);
}

std::function<void(QPainter&)> PathElementPainter::paintingOffThread(const PaintMeta& paintMeta) {
    onPaintingSelfBefore(paintMeta);
    if (!path) return [](QPainter&) {};
    // A copy of its own: the shape's data computes caches lazily, which two threads must not share.
    // One mapped for this drawing shares nothing, unless the mapping left the element's path as it is.
    QPainterPath shape;
    if (const std::optional<QPainterPath> kept = keptShape()) {
        shape.addPath(*kept);
    } else if (QPainterPath mapped = mappedShape(); sharesData(mapped, *path)) {
        shape.addPath(mapped);
    } else {
        shape = std::move(mapped);
    }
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

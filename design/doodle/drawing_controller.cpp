/*
 * Keeps the drawing as a list of finished contents plus at most one in progress, and its history
 * as earlier versions of the whole list. A drag passes through startDraw, drawing and endDraw, and
 * joins the list only if it moved. Undo and redo pass lists between two stacks; the tool, the
 * paint and the quarter turns are outside that history. The image export paints through
 * paintContents, so it gets the same turn.
 */
#include "design/doodle/drawing_controller.h"

#include <QBuffer>
#include <QPromise>
#include <QTimer>
#include <QTransform>

namespace kx {

DrawingController::DrawingController(QObject* parent)
    : QObject(parent), current_(std::make_unique<SimpleLine>()) {}

void DrawingController::setColor(const QColor& color) {
    paint_.color = color;
}

void DrawingController::setStrokeWidth(double width) {
    paint_.strokeWidth = width;
}

void DrawingController::setBoardSize(const QSizeF& size) {
    boardSize_ = size;
    emit changed();
}

void DrawingController::setCurrentContent(std::unique_ptr<DrawingContent> content) {
    if (!content) return;
    current_ = std::move(content);
    emit changed();
}

// The tool itself is never drawn with, so current_ stays a clean pattern for later drags; it
// cannot be null, since setCurrentContent refuses null. The paint is copied in, so a later colour
// change leaves this content alone.
void DrawingController::startDraw(const QPointF& point) {
    drawing_ = current_->copy();
    drawing_->paint = paint_;
    drawing_->startDraw(point);
    moved_ = false;
}

void DrawingController::drawing(const QPointF& point) {
    if (!drawing_) return;
    drawing_->drawing(point);
    moved_ = true;
    emit changed();
}

void DrawingController::endDraw() {
    if (!drawing_) return;
    // Moving it out first ends the drag on both paths below, including a press that never moved.
    std::unique_ptr<DrawingContent> done = std::move(drawing_);
    if (!moved_) return;
    // Must come before the push, so that the history holds the list without the new content.
    record();
    contents_.push_back(std::shared_ptr<const DrawingContent>(std::move(done)));
    emit changed();
}

void DrawingController::record() {
    // This copies shared pointers, not the strokes, which are const and can belong to several
    // lists.
    undoStack_.push_back(contents_);
    redoStack_.clear();
}

void DrawingController::undo() {
    if (undoStack_.empty()) return;
    // With [a, b] shown and [a] on top of the undo stack, [a, b] goes to redo and [a] is shown.
    redoStack_.push_back(std::move(contents_));
    contents_ = std::move(undoStack_.back());
    undoStack_.pop_back();
    emit changed();
}

void DrawingController::redo() {
    if (redoStack_.empty()) return;
    undoStack_.push_back(std::move(contents_));
    contents_ = std::move(redoStack_.back());
    redoStack_.pop_back();
    emit changed();
}

void DrawingController::clear() {
    // Clearing an empty board records nothing, so the redo steps survive.
    if (contents_.empty()) return;
    record();
    contents_.clear();
    emit changed();
}

void DrawingController::turn() {
    quarterTurns_ = (quarterTurns_ + 1) % 4;
    emit changed();
}

QTransform DrawingController::boardTransform() const {
    const QPointF centre(boardSize_.width() / 2, boardSize_.height() / 2);
    QTransform transform;
    // A point meets these steps in reverse order. On a 320 by 320 board after one turn, (0, 0)
    // becomes (-160, -160), then (160, -160), and ends at (320, 0).
    transform.translate(centre.x(), centre.y());
    transform.rotate(90.0 * quarterTurns_);
    transform.translate(-centre.x(), -centre.y());
    return transform;
}

void DrawingController::paintContents(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Combining keeps a transform the caller has already set on the painter.
    painter.setTransform(boardTransform(), true);
    for (const auto& content : contents_) content->draw(painter, boardSize_, false);
    if (drawing_ && moved_) drawing_->draw(painter, boardSize_, false);
    painter.restore();
}

QImage DrawingController::toImage() const {
    QImage image(boardSize_.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setClipRect(QRectF(QPointF(), boardSize_));
    paintContents(painter);
    painter.end();
    return image;
}

QFuture<std::optional<QByteArray>> DrawingController::getImageData() const {
    // QPromise cannot be copied, so the timer's callback shares it and keeps it alive. The picture
    // is encoded before the timer starts, so the callback needs nothing from the controller.
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    QFuture<std::optional<QByteArray>> future = promise->future();
    promise->start();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    std::optional<QByteArray> result;
    if (toImage().save(&buffer, "PNG") && !bytes.isEmpty()) result = bytes;
    // The page treats the export as asynchronous and may be gone by the time it is answered.
    QTimer::singleShot(0, [promise, result] {
        promise->addResult(result);
        promise->finish();
    });
    return future;
}

}  // namespace kx

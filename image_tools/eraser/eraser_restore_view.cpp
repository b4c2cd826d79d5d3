/*
 * Runs the erase and wand gestures on the working picture and keeps their undo and redo history.
 * Mouse positions are mapped to picture pixels; a drag collects points that are cleared from the
 * picture at release, while a wand edit is applied at once. An edit copies the pixels out, lets
 * EraseRestoreOps change them, builds a new working picture and then tells the callbacks the list
 * lengths. Undo and redo move one record between the two lists.
 */
#include "image_tools/eraser/eraser_restore_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "foundation/error/r_invalid_exception.h"
#include "foundation/util/image_ex.h"

namespace kx {

namespace {

// Movement below this, in widget pixels, is a click rather than a drag.
constexpr double kDragSlop = 2;

}  // namespace

// view_ is a QPointer, so it turns null when the widget is destroyed and later calls throw here
// instead of reaching a dead editor.
EraserRestoreView& EraseRestoreController::view() const {
    if (!view_) throw RInvalidException(QStringLiteral("eraseRestoreViewState is empty"));
    return *view_;
}

void EraseRestoreController::nextStep() {
    view().nextStep();
}

void EraseRestoreController::previousStep() {
    view().previousStep();
}

void EraseRestoreController::switchEditType(EditType type) {
    view().switchEditType(type);
}

void EraseRestoreController::updateStrokeWidth(int width) {
    view().updateStrokeWidth(width);
}

EraserRestoreView::EraserRestoreView(EraseRestoreModel model, EraseRestoreController* controller,
                                     EraseRestoreStepCallback undoCallback,
                                     EraseRestoreStepCallback redoCallback, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      undoCallback_(std::move(undoCallback)),
      redoCallback_(std::move(redoCallback)) {
    if (controller) controller->attach(this);
}

QByteArray EraserRestoreView::workingPixels() const {
    return ImageEx::toPixels(model_.image).value_or(QByteArray());
}

void EraserRestoreView::setWorking(const QByteArray& pixels) {
    model_.image = Uint8ListImageEx::toImageFromPixels(pixels, model_.image.width(), model_.image.height());
}

void EraserRestoreView::report() {
    update();
    if (undoCallback_) undoCallback_(!data_.undoList.isEmpty(), int(data_.undoList.size()));
    if (redoCallback_) redoCallback_(!data_.redoList.isEmpty(), int(data_.redoList.size()));
}

void EraserRestoreView::startEdit(QPointF p) {
    // The width is copied into the stroke, so a width set during the drag applies from the next
    // one.
    data_.currentStroke = EraseRestoreLinePath{{p}, {}, EditType::erase, data_.strokeWidth};
    update();
}

void EraserRestoreView::updateEdit(QPointF p) {
    data_.currentStroke.points.append(p);
    update();
}

void EraserRestoreView::endEdit() {
    const int w = model_.image.width();
    const int h = model_.image.height();
    if (!data_.currentStroke.points.isEmpty() && w > 0 && h > 0) {
        const QImage stroke = EraseRestoreOps::imagePaintPath(data_.currentStroke, w, h);
        QByteArray pixels = workingPixels();
        EraseRestoreLinePath record = EraseRestoreOps::imageEraseImage(
            pixels, w, h, ImageEx::toPixels(stroke).value_or(QByteArray()), data_.currentStroke.strokeWidth);
        // An empty record is left out so that no undo step does nothing; the redo list below is
        // emptied all the same.
        if (!record.points.isEmpty()) data_.undoList.append(std::move(record));
        setWorking(pixels);
    }
    data_.currentStroke.points.clear();
    data_.redoList.clear();
    report();
}

void EraserRestoreView::wandEdit(QPointF p) {
    const int w = model_.image.width();
    const int h = model_.image.height();
    // A start outside the picture touches nothing, not even the redo list.
    if (!(p.x() >= 0 && p.y() >= 0 && p.x() < w && p.y() < h)) return;
    QByteArray pixels = workingPixels();
    if (auto record = EraseRestoreOps::imageMagicWand(pixels, w, h, p, data_.strokeWidth)) {
        data_.undoList.append(std::move(*record));
        setWorking(pixels);
    }
    data_.redoList.clear();
    report();
}

void EraserRestoreView::previousStep() {
    if (data_.undoList.isEmpty()) return;
    QByteArray pixels = workingPixels();
    EraseRestoreOps::imagePrevious(pixels, model_.image.width(), model_.image.height(),
                                   data_.undoList.last());
    setWorking(pixels);
    data_.redoList.append(data_.undoList.takeLast());
    report();
}

void EraserRestoreView::nextStep() {
    if (data_.redoList.isEmpty()) return;
    QByteArray pixels = workingPixels();
    EraseRestoreOps::imageNext(pixels, model_.image.width(), model_.image.height(), data_.redoList.last());
    setWorking(pixels);
    data_.undoList.append(data_.redoList.takeLast());
    report();
}

QTransform EraserRestoreView::pictureTransform() const {
    const QSize ref = model_.referenceImage.size();
    // The identity stands in when there is nothing to fit; a scale of 0 would leave toPicture
    // without an inverse.
    if (ref.isEmpty() || width() <= 0 || height() <= 0) return {};
    // The smaller ratio keeps the whole picture visible. A 400 x 200 picture in an 800 x 600
    // widget gets min(2, 3) = 2, so dx = 0 and dy = (600 - 400) / 2 = 100.
    const double s = std::min(double(width()) / ref.width(), double(height()) / ref.height());
    const double dx = (width() - ref.width() * s) / 2;
    const double dy = (height() - ref.height() * s) / 2;
    return QTransform(s, 0, 0, s, dx, dy);
}

QPointF EraserRestoreView::toPicture(QPointF widgetPos) const {
    return pictureTransform().inverted().map(widgetPos);
}

void EraserRestoreView::paintEvent(QPaintEvent*) {
    const QSize ref = model_.referenceImage.size();
    if (ref.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(pictureTransform());
    // The clip is set after the transform, so it is in picture pixels; a larger background is cut
    // at the picture's edge.
    painter.setClipRect(QRect(QPoint(0, 0), ref));
    if (!model_.backgroundImage.isNull()) painter.drawImage(QPointF(0, 0), model_.backgroundImage);

    // The working picture and the live stroke share a layer, so the stroke cuts through the
    // picture only and the background shows where it passes.
    QImage layer(ref, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.drawImage(QPointF(0, 0), model_.image);
        // DestinationOut uses the stroke's alpha alone, lowering what the layer already holds, so
        // the pen's black does not show.
        lp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        EraseRestoreOps::pathDrawPaint(lp, data_.currentStroke);
    }
    painter.drawImage(QPointF(0, 0), layer);
}

void EraserRestoreView::mousePressEvent(QMouseEvent* event) {
    pressPos_ = event->position();
    dragging_ = false;
}

void EraserRestoreView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressPos_) return;
    if (!dragging_) {
        // One pixel right and one down make a length of 2, which already counts as a drag. Smaller
        // moves edit nothing, not even at release.
        if ((event->position() - *pressPos_).manhattanLength() < kDragSlop) return;
        dragging_ = true;
        if (mode_ == EditType::magicWand) {
            // The wand fires once a drag, at the pressed point: dragging_ is now set, and later
            // moves pass by both this branch and the erase test.
            wandEdit(toPicture(*pressPos_));
            return;
        }
        // The stroke begins where the button went down; falling through adds the current position
        // as its second point.
        startEdit(toPicture(*pressPos_));
    }
    if (mode_ == EditType::erase) updateEdit(toPicture(event->position()));
}

void EraserRestoreView::mouseReleaseEvent(QMouseEvent*) {
    if (dragging_ && mode_ == EditType::erase) endEdit();
    pressPos_.reset();
    dragging_ = false;
}

}  // namespace kx

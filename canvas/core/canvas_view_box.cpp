/*
 * Keeps the scale and translation between scene and view and changes them at once or over an
 * animation. Each change builds a target matrix and hands it to changeMatrix, which stops the
 * running animation, cuts the target to the limits, and then tells the delegate as the matrix
 * moves. Bounds changes are announced separately, from the event loop. In the notices sent here,
 * the last argument is false only for the frames of an animation still under way.
 */
#include "canvas/core/canvas_view_box.h"

#include <QTimer>
#include <algorithm>

#include "canvas/core/canvas_delegate.h"
#include "foundation/geometry/geometry_helpers.h"

namespace kx {

namespace {

QFuture<bool> readyTrue() {
    return QtFuture::makeReadyFuture(true);
}

}  // namespace

CanvasViewBox::CanvasViewBox(CanvasDelegate* canvasDelegate) : canvasDelegate_(canvasDelegate) {}

// The animation is a child of the delegate and its handlers capture this object, so it must not
// run on after the view box is gone.
CanvasViewBox::~CanvasViewBox() {
    stopAnimation();
}

// False before the first layout, and also when the view is no larger than the axis strips: a width
// of 20 with a yAxisWidth of 30 puts left at 30 and right at 20.
bool CanvasViewBox::isCanvasBoxInitialize() const {
    return canvasBounds_.left() < canvasBounds_.right() && canvasBounds_.top() < canvasBounds_.bottom();
}

void CanvasViewBox::updatePaintBounds(const QSizeF& size) {
    const CanvasStyle& style = canvasDelegate_->canvasStyle();
    paintBounds_ = QRectF(QPointF(0, 0), size);
    canvasBounds_ =
        QRectF(QPointF(paintBounds_.left() + style.yAxisWidth, paintBounds_.top() + style.xAxisHeight),
               paintBounds_.bottomRight());
    // Deferred to the next turn of the event loop, so the caller's layout goes on before listeners
    // react. With the delegate as context, the call is dropped if the delegate is destroyed first.
    QTimer::singleShot(0, canvasDelegate_,
                       [this] { canvasDelegate_->dispatchCanvasViewBoxChanged(this, true, true); });
}

QPointF CanvasViewBox::toViewPoint(const QPointF& scene) const {
    return canvasMatrix_.map(scene) + originOffset();
}

// Undoes toViewPoint in reverse order, offset first. At scale 2, translation 10 and origin 30,
// scene 5 shows at 5 * 2 + 10 + 30 = 50, and 50 goes back as (50 - 30 - 10) / 2 = 5.
QPointF CanvasViewBox::toScenePoint(const QPointF& view) const {
    return canvasMatrix_.inverted().map(view - originOffset());
}

QRectF CanvasViewBox::toViewRect(const QRectF& scene) const {
    return canvasMatrix_.mapRect(scene).translated(originOffset());
}

QRectF CanvasViewBox::toSceneRect(const QRectF& view) const {
    return canvasMatrix_.inverted().mapRect(view.translated(-originOffset()));
}

void CanvasViewBox::limitMatrix(Matrix4& target) const {
    target(0, 0) = clamp(target(0, 0), minScaleX, maxScaleX);
    target(1, 1) = clamp(target(1, 1), minScaleY, maxScaleY);
    // std::clamp requires each minimum to be no greater than its maximum; whoever sets these
    // public limits has to keep that order.
    target(0, 3) = std::clamp(target(0, 3), minTranslateX, maxTranslateX);
    target(1, 3) = std::clamp(target(1, 3), minTranslateY, maxTranslateY);
}

void CanvasViewBox::stopAnimation() {
    if (animation_) {
        QVariantAnimation* running = animation_;
        animation_ = nullptr;
        // Disconnected before the stop, so neither handler can run again. matrixCompleter_ stays
        // untouched, for the change that follows to complete.
        running->disconnect();
        running->stop();
        running->deleteLater();
    }
}

QFuture<bool> CanvasViewBox::changeMatrix(Matrix4 target, bool animate) {
    stopAnimation();
    limitMatrix(target);
    if (!animate) {
        canvasMatrix_ = target;
        canvasDelegate_->dispatchCanvasViewBoxChanged(this, false, true);
        // A caller still waiting on an interrupted animation hears of the change that replaced it.
        if (matrixCompleter_) {
            matrixCompleter_->addResult(true);
            matrixCompleter_->finish();
            matrixCompleter_.reset();
        }
        return readyTrue();
    }
    // A promise left by an interrupted animation is reused, so the earlier and the new caller wait
    // on the same result.
    if (!matrixCompleter_) {
        matrixCompleter_ = std::make_shared<QPromise<bool>>();
        matrixCompleter_->start();
    }
    auto* animation = new QVariantAnimation(canvasDelegate_);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(animationMs);
    animation->setEasingCurve(QEasingCurve::Linear);
    animation_ = animation;
    // Each frame moves from where the previous one left the matrix toward the target.
    const auto step = [this, target](double t) {
        // The fraction applies to what is left, not to the whole way: from 1 to 2, a frame at 0.5
        // gives 1.5 and one at 0.75 then gives 1.5 + 0.5 * 0.75 = 1.875.
        Matrix4 next = canvasMatrix_;
        for (const auto& [row, column] :
             {std::pair(0, 0), std::pair(1, 1), std::pair(0, 3), std::pair(1, 3)}) {
            next(row, column) =
                canvasMatrix_(row, column) + (target(row, column) - canvasMatrix_(row, column)) * t;
        }
        canvasMatrix_ = next;
    };
    QObject::connect(animation, &QVariantAnimation::valueChanged, canvasDelegate_,
                     [this, step](const QVariant& v) {
                         step(v.toDouble());
                         canvasDelegate_->dispatchCanvasViewBoxChanged(this, false, false);
                     });
    QObject::connect(animation, &QVariantAnimation::finished, canvasDelegate_, [this, target, animation] {
        canvasMatrix_ = target;
        animation_ = nullptr;
        animation->deleteLater();
        canvasDelegate_->dispatchCanvasViewBoxChanged(this, false, true);
        // Moved out before it completes, so a continuation that starts another change gets a fresh
        // promise.
        if (auto completer = std::move(matrixCompleter_)) {
            completer->addResult(true);
            completer->finish();
        }
    });
    // Taken before the start, while the promise is surely there: the finished handler empties
    // matrixCompleter_.
    QFuture<bool> future = matrixCompleter_->future();
    animation->start();
    return future;
}

QFuture<bool> CanvasViewBox::scaleTo(double sx, double sy) {
    Matrix4 m = canvasMatrix_;
    m(0, 0) = sx;
    m(1, 1) = sy;
    return changeMatrix(m, true);
}

QFuture<bool> CanvasViewBox::scaleBy(bool animate, const QPointF& scenePivot, double sx, double sy) {
    // One axis at its limit refuses the whole step, and a running animation goes on undisturbed.
    if ((sx < 1 && scaleX() <= minScaleX) || (sx > 1 && scaleX() >= maxScaleX) ||
        (sy < 1 && scaleY() <= minScaleY) || (sy > 1 && scaleY() >= maxScaleY)) {
        return QtFuture::makeReadyFuture(false);
    }
    // At scale 8 with a limit of 10, a factor of 2 becomes 10 / 8 = 1.25.
    const double fx = clamp(scaleX() * sx, minScaleX, maxScaleX) / scaleX();
    const double fy = clamp(scaleY() * sy, minScaleY, maxScaleY) / scaleY();
    Matrix4 m = canvasMatrix_;
    m.translate(scenePivot.x(), scenePivot.y());
    m.scale(fx, fy);
    m.translate(-scenePivot.x(), -scenePivot.y());
    return changeMatrix(m, animate);
}

QFuture<bool> CanvasViewBox::translateBy(double dx, double dy) {
    Matrix4 m = canvasMatrix_;
    m.translate(dx, dy);
    return changeMatrix(m, false);
}

// Writes the translation entries directly; they are in canvas units, before originOffset is added.
QFuture<bool> CanvasViewBox::translateTo(double x, double y) {
    Matrix4 m = canvasMatrix_;
    m(0, 3) = x;
    m(1, 3) = y;
    return changeMatrix(m, false);
}

}  // namespace kx

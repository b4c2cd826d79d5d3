/*
 * Lets a sheet be dragged down and either closes it or lets it spring back. Mouse moves become
 * drag steps that change one fraction, value_, and placeChild turns that fraction into the child's
 * position. A release picks a direction, and closing may first wait for canPullBack_ to answer.
 * The animation then writes the same value_, and onPullBack_ runs once the sheet is fully down. A
 * new drag step stops a running animation and takes over from where the sheet stands.
 */
#include "ui_kit/view/pull_back_widget.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/nav/progress_state_notification.h"

namespace kx {

// The child must not be null, since it is reparented at once. The later null checks cover a child
// that is destroyed before this widget.
PullBackWidget::PullBackWidget(QWidget* child, PullBack onPullBack, CanPullBack canPullBack, QWidget* parent)
    : QWidget(parent),
      child_(child),
      onPullBack_(std::move(onPullBack)),
      canPullBack_(std::move(canPullBack)) {
    child_->setParent(this);
    controller_.setDuration(300);
    controller_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&controller_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.toDouble();
        placeChild();
    });
    // The spring back finishes here too, but with value_ at 0; only a slide that reached 1 after a
    // release closes the sheet.
    connect(&controller_, &QVariantAnimation::finished, this, [this] {
        if (released_ && value_ >= 1.0) pullBack();
    });
    clock_.start();
}

PullBackWidget::Release PullBackWidget::decideRelease(bool verticalAxis, bool scrolledAboveTop,
                                                      double velocity, double value) {
    // Both comparisons are strict, so a slow release at exactly 0.3 springs back. A pull of 0.1 at
    // 600 px/s closes by speed, and a pull of 0.4 closes by distance even when the pointer is
    // moving up.
    if (!verticalAxis || scrolledAboveTop) return Release::notTaken;
    if (velocity > flingThreshold || value > pullThreshold) return Release::pullBack;
    return Release::springBack;
}

void PullBackWidget::handleDragUpdate(double dy) {
    // Clearing released_ first keeps a slide that was already under way from closing the sheet
    // during the drag.
    released_ = false;
    // Before the sheet is shown and laid out there is nothing to measure the pull against.
    const int h = child_ && child_->isVisible() ? child_->height() : 0;
    if (h <= 0) return;
    controller_.stop();
    // A step of 60 on a child 300 high adds 0.2. The clamp keeps the sheet from rising above its
    // resting place or going below fully down.
    setValue(std::clamp(value_ + dy / h, 0.0, 1.0));
    ProgressStateNotification(&PullBackWidget::staticMetaObject, value_).dispatch(this);
}

bool PullBackWidget::handleDragEnd(double velocity, bool verticalAxis, bool scrolledAboveTop) {
    if (!verticalAxis) return false;
    released_ = true;
    switch (decideRelease(verticalAxis, scrolledAboveTop, velocity, value_)) {
        case Release::notTaken:
            return false;
        case Release::pullBack:
            tryPullBack();
            return true;
        case Release::springBack:
            animateTo(0);
            return true;
    }
    return false;
}

// value_ is read when the answer arrives, not when it was asked for. A sheet already dragged to 1
// closes at once; otherwise it slides the rest of the way and the finished handler closes it.
void PullBackWidget::tryPullBack() {
    auto decide = [this](bool may) {
        if (!may)
            animateTo(0);
        else if (value_ >= 1.0)
            pullBack();
        else
            animateTo(1);
    };
    if (!canPullBack_) {
        decide(true);
        return;
    }
    // decide holds a plain this, so it may run only after self has been found alive.
    QPointer<PullBackWidget> self(this);
    // The view may go before the answer; the application, which outlives the future, receives it.
    canPullBack_().then(QCoreApplication::instance(), [self, decide](bool may) {
        if (self) decide(may);
    });
}

// The flag is cleared before the callback so that a later finished signal cannot close the sheet a
// second time.
void PullBackWidget::pullBack() {
    released_ = false;
    if (onPullBack_) onPullBack_(this);
}

void PullBackWidget::setValue(double value) {
    value_ = value;
    placeChild();
}

// Starting from the current value_ avoids a jump. The duration is the same whatever distance is
// left.
void PullBackWidget::animateTo(double target) {
    controller_.stop();
    controller_.setStartValue(value_);
    controller_.setEndValue(target);
    controller_.start();
}

// The child keeps the full size of this widget and only its top moves: at 0.5 in a widget 400 high
// it starts at y 200.
void PullBackWidget::placeChild() {
    if (child_) child_->setGeometry(0, int(value_ * height()), width(), height());
}

QSize PullBackWidget::sizeHint() const {
    return child_ ? child_->sizeHint() : QSize();
}

QSize PullBackWidget::minimumSizeHint() const {
    return child_ ? child_->minimumSizeHint() : QSize();
}

bool PullBackWidget::hasHeightForWidth() const {
    return child_ && child_->hasHeightForWidth();
}

// A result of -1 is Qt's way of saying that height does not depend on width.
int PullBackWidget::heightForWidth(int width) const {
    return child_ ? child_->heightForWidth(width) : -1;
}

void PullBackWidget::resizeEvent(QResizeEvent*) {
    placeChild();
}

void PullBackWidget::mousePressEvent(QMouseEvent* event) {
    // The sheet takes every press on it, so a press inside never reaches the barrier behind.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    // Global coordinates stay steady while the sheet moves under the pointer.
    lastY_ = event->globalPosition().y();
    lastT_ = clock_.elapsed();
    velocity_ = 0;
}

void PullBackWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const double y = event->globalPosition().y();
    const qint64 t = clock_.elapsed();
    // The speed comes from the last pair of moves only: 30 px in 16 ms is 1875 px/s. Two moves in
    // the same millisecond keep the earlier speed, which avoids dividing by zero.
    if (t > lastT_) velocity_ = (y - lastY_) * 1000.0 / double(t - lastT_);
    handleDragUpdate(y - lastY_);
    lastY_ = y;
    lastT_ = t;
}

void PullBackWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    // A pointer that rested before letting go has no fling left.
    const double velocity = clock_.elapsed() - lastT_ > 100 ? 0 : velocity_;
    handleDragEnd(velocity);
}

QWidget* PullBackWidgetExtension::pullBack(QWidget* view, bool enable, PullBackWidget::PullBack onPullBack) {
    if (!enable) return view;
    return new PullBackWidget(view, std::move(onPullBack));
}

}  // namespace kx

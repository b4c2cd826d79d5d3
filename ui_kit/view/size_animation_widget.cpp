/*
 * Folds a child open and shut by turning an external animation's value into a height and an
 * opacity. Each value goes through setFactor, which updates the effect and the child's visibility
 * and makes the surrounding layout ask for the size again.
 */
#include "ui_kit/view/size_animation_widget.h"

#include <QGraphicsOpacityEffect>
#include <algorithm>

namespace kx {

SizeAnimationWidget::SizeAnimationWidget(QWidget* child, QVariantAnimation* controller, QWidget* parent)
    : QWidget(parent), child_(child), opacity_(new QGraphicsOpacityEffect(this)) {
    child_->setParent(this);
    // The effect must be in place before setController, which may call setFactor straight away.
    setGraphicsEffect(opacity_);
    setController(controller);
}

SizeAnimationWidget::~SizeAnimationWidget() {
    QObject::disconnect(listener_);
}

void SizeAnimationWidget::setController(QVariantAnimation* controller) {
    if (controller == controller_) return;
    QObject::disconnect(listener_);
    controller_ = controller;
    if (!controller_) return;
    listener_ = connect(controller_, &QVariantAnimation::valueChanged, this,
                        [this](const QVariant& v) { setFactor(v.toDouble()); });
    // Takes over the new controller's present state without waiting for its next change; with no
    // current value yet, its start value is used.
    const QVariant now = controller_->currentValue();
    setFactor(now.isValid() ? now.toDouble() : controller_->startValue().toDouble());
}

void SizeAnimationWidget::setFactor(double factor) {
    factor_ = factor;
    opacity_->setOpacity(std::clamp(factor, 0.0, 1.0));
    // Nothing is painted while collapsed; the child keeps its full size while it fades.
    child_->setVisible(factor_ > 0);
    updateGeometry();
}

QSize SizeAnimationWidget::sizeHint() const {
    const QSize full = child_->sizeHint();
    // A child 200 high at factor 0.25 asks for 50. Negative factors are held at 0, while those
    // above 1 enlarge the hint.
    return QSize(full.width(), std::max(0, int(full.height() * factor_)));
}

void SizeAnimationWidget::resizeEvent(QResizeEvent*) {
    // The child keeps its full hinted height, and this widget's edge clips whatever does not fit
    // yet.
    child_->setGeometry(0, 0, width(), child_->sizeHint().height());
}

}  // namespace kx

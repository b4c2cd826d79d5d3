/*
 * Wraps a view with a painted background that can change while pressed or selected, and reports
 * taps. Mouse events set the pressed look, while the gesture object decides separately whether a
 * release counts as a tap. Changes of state ask for a repaint, and paintEvent stacks whichever
 * decorations apply.
 */
#include "ui_kit/view/state_decoration_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kx {

namespace {
// A pen is centred on its path, so the rectangle shrinks by half the border: a width of 2 insets
// it by 1 and the whole border stays inside. An invalid colour means no fill.
void paintDecoration(QPainter& p, const QRectF& r, const BoxDecoration& d) {
    p.setPen(d.borderWidth > 0 ? QPen(d.borderColor, d.borderWidth) : QPen(Qt::NoPen));
    p.setBrush(d.color.isValid() ? QBrush(d.color) : QBrush(Qt::NoBrush));
    const double inset = d.borderWidth / 2;
    p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), d.radius, d.radius);
}
}  // namespace

StateDecorationWidget::StateDecorationWidget(QWidget* child, std::optional<BoxDecoration> decoration,
                                             bool enable, std::optional<BoxDecoration> pressedDecoration,
                                             std::optional<BoxDecoration> selectedDecoration, QWidget* parent)
    : QWidget(parent),
      decoration_(decoration),
      enable_(enable),
      pressedDecoration_(pressedDecoration),
      selectedDecoration_(selectedDecoration) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
}

void StateDecorationWidget::setSelectedDecoration(std::optional<BoxDecoration> decoration) {
    selectedDecoration_ = decoration;
    update();
}

void StateDecorationWidget::setPressed(bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    update();
}

void StateDecorationWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painted in layers, so a translucent pressed or selected decoration lets the ones beneath
    // show through, and the selected one lies on top.
    if (decoration_) paintDecoration(p, rect(), *decoration_);
    if (pressed_ && pressedDecoration_) paintDecoration(p, rect(), *pressedDecoration_);
    if (selectedDecoration_) paintDecoration(p, rect(), *selectedDecoration_);
}

// When not enabled, the press is ignored and so travels on to the parent widget.
void StateDecorationWidget::mousePressEvent(QMouseEvent* event) {
    if (!enable_) {
        event->ignore();
        return;
    }
    downPosition_ = event->position();
    gesture_.press(event, true);
    setPressed(true);
}

void StateDecorationWidget::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) {
        const QPointF d = event->position() - downPosition_;
        // Moving more than 5 px on either axis drops the pressed look, and moving back does not
        // restore it. The tap itself is still judged by gesture_ on release.
        if (std::abs(d.x()) > 5 || std::abs(d.y()) > 5) setPressed(false);
    }
}

void StateDecorationWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!enable_) return;
    // The pressed look is cleared before the signal, so a slot finds the widget at rest, and
    // nothing here touches the widget after the emit.
    const bool tap = gesture_.release(event, this);
    setPressed(false);
    if (tap) emit tapped();
}

QWidget* StateDecorationWidgetEx::backgroundDecoration(QWidget* view,
                                                       std::optional<BoxDecoration> decoration) {
    // Without a decoration the same view comes back unwrapped; otherwise the wrapper's layout
    // takes the view as its child.
    if (!decoration) return view;
    return new StateDecorationWidget(view, decoration, true);
}

}  // namespace kx

/*
 * Wraps a child widget to make it clickable. event() turns what Qt delivers into pointer events
 * and feeds them to the mixin, which reports a click back through onTouchDetectorPointerEvent to
 * the stored callback.
 */
#include "foundation/touch/touch_detector_widget.h"

#include <QVBoxLayout>

namespace kx {

TouchDetectorWidget::TouchDetectorWidget(QWidget* child, ClickCallback onClick, QWidget* parent)
    : QWidget(parent) {
    // With long presses on, a press held for the full time would be forgotten by the mixin and its
    // up would no longer click.
    touchLongPressEnabled = false;
    setAttribute(Qt::WA_AcceptTouchEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        // The child is shown, the wrapper takes the pointer.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(child);
    }
    setClickCallback(std::move(onClick));
}

void TouchDetectorWidget::setClickCallback(ClickCallback onClick) {
    onClick_ = std::move(onClick);
    setAttribute(Qt::WA_TransparentForMouseEvents, !onClick_);
}

bool TouchDetectorWidget::onTouchDetectorPointerEvent(const PointerEvent& event, TouchDetectorType type) {
    if (type == TouchDetectorType::click && onClick_) onClick_(event);
    return false;
}

bool TouchDetectorWidget::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (onClick_) {
        const auto pointerEvents = pointerEventsFromQt(event);
        for (const PointerEvent& e : pointerEvents) addTouchDetectorPointerEvent(e);
        if (!pointerEvents.empty()) {
            // Overrides an ignore by the base class. A TouchBegin left unaccepted would bring no
            // TouchEnd, and so no click.
            event->accept();
            return true;
        }
    }
    return handled;
}

namespace TouchDetectorWidgetEx {

QWidget* onTouchDetector(QWidget* widget, bool enable, std::function<void()> action) {
    if (!enable) return widget;
    TouchDetectorWidget::ClickCallback callback;
    // An empty action leaves the callback empty too, so the wrapper stays transparent to the
    // pointer.
    if (action) callback = [action](const PointerEvent&) { action(); };
    // The wrapper has no parent yet, so the caller must place or delete it; its layout takes the
    // widget in as its child.
    return new TouchDetectorWidget(widget, std::move(callback));
}

}  // namespace TouchDetectorWidgetEx

}  // namespace kx

/*
 * Carries one flag from press to release, so both events of a tap must reach the same TapGesture
 * in that order.
 */
#include "ui_kit/widget_ex/tap_gesture.h"

#include <QMouseEvent>
#include <QWidget>

namespace kx {

void TapGesture::press(QMouseEvent* event, bool enabled) {
    pressed_ = enabled && buttons_.testFlag(event->button());
    event->accept();
}

bool TapGesture::release(QMouseEvent* event, const QWidget* widget) {
    const bool tap = pressed_ && widget->rect().contains(event->position().toPoint());
    pressed_ = false;
    return tap;
}

}  // namespace kx

#pragma once

#include <Qt>

class QMouseEvent;
class QWidget;

namespace kx {

// The tap rule of the kit's widgets: a press of a counting button while enabled, then a release
// inside the widget the press landed on. A press of a button that does not count ends the gesture.
class TapGesture {
public:
    // The left button counts unless the widget says otherwise.
    explicit TapGesture(Qt::MouseButtons buttons = Qt::LeftButton) : buttons_(buttons) {}

    // Takes the press, so the release comes back to the widget.
    void press(QMouseEvent* event, bool enabled);
    // True when the release completes a tap; the gesture ends either way.
    bool release(QMouseEvent* event, const QWidget* widget);
    // Between a counting press and its release: the time a pressed look shows.
    bool isPressed() const { return pressed_; }

private:
    Qt::MouseButtons buttons_;
    bool pressed_ = false;
};

}  // namespace kx

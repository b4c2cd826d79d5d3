/*
 * Passes mouse presses and releases to a TapGesture and emits tapped when the gesture reports a
 * completed tap. The factory wires that signal to a callback.
 */
#include "ui_kit/widget_ex/tap_area.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace kx {

TapLabel::TapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TapLabel::mousePressEvent(QMouseEvent* event) {
    gesture_.press(event, isEnabled());
}

void TapLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (gesture_.release(event, this)) emit tapped();
}

TapArea::TapArea(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
}

void TapArea::mousePressEvent(QMouseEvent* event) {
    // Both switches are read at the press only, so turning one off before the release does not
    // cancel a tap under way.
    gesture_.press(event, tapEnabled_ && isEnabled());
}

void TapArea::mouseReleaseEvent(QMouseEvent* event) {
    if (gesture_.release(event, this)) emit tapped();
}

TapArea* tapArea(QWidget* child, std::function<void()> onTap) {
    auto* area = new TapArea(child);
    area->setCursor(Qt::PointingHandCursor);
    QObject::connect(area, &TapArea::tapped, area, [action = std::move(onTap)] {
        // An empty function would throw when called, so an area without an action just ignores
        // taps.
        if (!action) return;
        // A copy runs, so the action outlives an area that it deletes.
        auto run = action;
        run();
    });
    return area;
}

}  // namespace kx

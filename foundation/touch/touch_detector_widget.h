#pragma once

#include <QWidget>
#include <functional>

#include "foundation/touch/touch_detector_mixin.h"

namespace kx {

// Wraps a child and reports clicks on it (no long press). Without a callback it is not hit and
// lets the pointer through.
class TouchDetectorWidget : public QWidget, public TouchDetectorMixin {
    Q_OBJECT
public:
    using ClickCallback = std::function<void(const PointerEvent& up)>;

    explicit TouchDetectorWidget(QWidget* child, ClickCallback onClick = nullptr, QWidget* parent = nullptr);

    void setClickCallback(ClickCallback onClick);
    bool onTouchDetectorPointerEvent(const PointerEvent& event, TouchDetectorType type) override;

protected:
    bool event(QEvent* event) override;

private:
    ClickCallback onClick_;
};

namespace TouchDetectorWidgetEx {

// The widget itself when not enabled; else wrapped so a click runs the action.
QWidget* onTouchDetector(QWidget* widget, bool enable, std::function<void()> action);

}  // namespace TouchDetectorWidgetEx

}  // namespace kx

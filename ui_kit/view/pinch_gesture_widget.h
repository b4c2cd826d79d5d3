#pragma once

#include <QHash>
#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kx {

// Four-finger gestures over a view: pinching the four together by 100 px, and holding them still.
// The detection is apart from the widget so it can be driven point by point.
class PinchDetector {
public:
    static constexpr int pointerCount = 4;
    static constexpr double pinchDistance = 100;

    void down(int id, QPointF pos);
    // True when this move completes a pinch; a pinch fires once until every finger is lifted.
    bool move(int id, QPointF pos);
    void up(int id);
    int trackedCount() const { return int(current_.size()); }
    bool isHandled() const { return handled_; }

private:
    QHash<int, QPointF> down_;
    QHash<int, QPointF> current_;
    bool handled_ = false;
};

class PinchGestureWidget : public QWidget {
    Q_OBJECT
public:
    PinchGestureWidget(QWidget* child, std::function<void()> onPinch, int multiLongPressDuration = 0,
                       std::function<void()> onMultiLongPress = {}, QWidget* parent = nullptr);

    PinchDetector& detector() { return detector_; }
    // The long-press check the timer runs: fires only with exactly four fingers down.
    void longPressElapsed();

protected:
    bool event(QEvent* event) override;

private:
    PinchDetector detector_;
    std::function<void()> onPinch_;
    std::function<void()> onMultiLongPress_;
    QTimer longPress_;
};

}  // namespace kx

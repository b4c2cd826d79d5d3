#pragma once

#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>

#include "canvas/input/gesture_detectors.h"
#include "canvas/input/pointer_dispatch.h"

namespace kx {

class CanvasDelegate;

// Moves the view itself. These components never claim a gesture; they act while they see the
// events and mark isCanvasEventHandled so the selection does not take the same gesture.
class BaseCanvasViewBoxEventComponent : public HandleEventMixin, public CanvasComponentMixin {
public:
    explicit BaseCanvasViewBoxEventComponent(CanvasDelegate* canvasDelegate)
        : canvasDelegate(canvasDelegate) {}

    CanvasDelegate* canvasDelegate;
};

class CanvasTranslateComponent : public BaseCanvasViewBoxEventComponent {
public:
    using BaseCanvasViewBoxEventComponent::BaseCanvasViewBoxEventComponent;

    // View pixels the content moves per 120 units of wheel delta.
    static constexpr double wheelStep = 5 * 3.14159265358979323846 / 2;

    double translateThreshold = 3;
    QPointF lastPanOffset;

    bool handleMultiPointerDetectorPointerEvent(const PointerEvent& event) override;
    void translateBy(double dx, double dy);
    void _translateBy(double dx, double dy);
};

class CanvasScaleComponent : public BaseCanvasViewBoxEventComponent, public DoubleTapDetectorMixin {
public:
    using BaseCanvasViewBoxEventComponent::BaseCanvasViewBoxEventComponent;

    double pinchThreshold = 18;
    double wheelScaleIn = 1.05;
    double wheelScaleOut = 0.95;
    double trackpadScaleIn = 1.1;
    double trackpadScaleOut = 0.9;
    static constexpr double maxStepScale = 10;
    static constexpr double minStepScale = 0.25;

    void dispatchPointerEvent(const PointerEvent& event) override;
    bool handleMultiPointerDetectorPointerEvent(const PointerEvent& event) override;
    void scaleBy(const QPointF& scenePivot, double sx, double sy, bool anim = false);
    bool onDoubleTapDetectorPointerEvent(const PointerEvent&) override { return false; }

private:
    // The wheel and trackpad step about the pointer: in by `in`, out by `out`, within the limits.
    void stepScale(const PointerEvent& event, bool zoomIn, double in, double out);
};

class CanvasFlingComponent : public BaseCanvasViewBoxEventComponent, public FlingDetectorMixin {
public:
    using BaseCanvasViewBoxEventComponent::BaseCanvasViewBoxEventComponent;
    ~CanvasFlingComponent() override;

    double flingVelocityThreshold = 1000;
    QPointer<QVariantAnimation> flingController;

    bool handleMultiPointerDetectorPointerEvent(const PointerEvent& event) override;
    bool handleFlingDetectorPointerEvent(const PointerEvent& up, const QPointF& velocity) override;
    void stopFling();
};

}  // namespace kx

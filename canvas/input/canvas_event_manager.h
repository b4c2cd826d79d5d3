/*
 * Declares where pointer input enters the canvas and the component that ties touches to rectangles
 * of the view. The manager owns its components and hands its delegate to the pan, zoom and fling
 * ones; callers reach them through the accessors, for example to register a region action.
 */
#pragma once

#include <QRectF>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "canvas/input/canvas_view_box_components.h"
#include "canvas/input/pointer_dispatch.h"
#include "foundation/touch/touch_detector_mixin.h"

namespace kx {

class CanvasDelegate;

// Clicks and long presses on fixed regions of the view (the ruler corner, for one).
class CanvasBoundsEventComponent : public IHandleEventMixin,
                                   public CanvasComponentMixin,
                                   public TouchDetectorMixin {
public:
    using Action = std::function<bool(const PointerEvent&, TouchDetectorType)>;

    // These run for every reported touch wherever it lands, ahead of the region actions. The touch
    // counts as handled if at least one action of either list returns true.
    std::vector<Action> eventActionSet;
    std::vector<std::pair<QRectF, Action>> boundsEventActionMap;

    void addBoundsEventActionMap(const QRectF& viewRect, Action action);
    bool onPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) override;
    bool onTouchDetectorPointerEvent(const PointerEvent& event, TouchDetectorType type) override;
};

// First stop of every canvas pointer event: the view gestures and region clicks, then the
// elements.
class CanvasEventManager : public PointerDispatchMixin {
public:
    explicit CanvasEventManager(CanvasDelegate* canvasDelegate);
    ~CanvasEventManager() override;

    CanvasDelegate* canvasDelegate() const { return canvasDelegate_; }
    CanvasTranslateComponent& canvasTranslateComponent();
    CanvasScaleComponent& canvasScaleComponent();
    CanvasFlingComponent& canvasFlingComponent();
    CanvasBoundsEventComponent& canvasBoundsEventComponent() { return *canvasBoundsEventComponent_; }

    void handleEvent(const PointerEvent& event);

private:
    // Borrowed, and used without a null check on every event, so it must outlive the manager.
    CanvasDelegate* canvasDelegate_;
    std::unique_ptr<CanvasBoundsEventComponent> canvasBoundsEventComponent_;
    std::unique_ptr<CanvasTranslateComponent> canvasTranslateComponent_;
    std::unique_ptr<CanvasScaleComponent> canvasScaleComponent_;
    std::unique_ptr<CanvasFlingComponent> canvasFlingComponent_;
};

}  // namespace kx

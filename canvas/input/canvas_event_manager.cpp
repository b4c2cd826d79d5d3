/*
 * Offers each canvas pointer event to the view gestures and the region actions, then to the
 * element manager. The constructor creates the pan, zoom, fling and region components and
 * registers them as dispatch clients, so they are in place before the first event. The region
 * component feeds its touch detector, and a touch reported back is matched against the registered
 * actions.
 */
#include "canvas/input/canvas_event_manager.h"

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"

namespace kx {

void CanvasBoundsEventComponent::addBoundsEventActionMap(const QRectF& viewRect, Action action) {
    // A second registration for an equal rectangle replaces the action in its old place, so one
    // region never fires twice for a touch.
    for (auto& entry : boundsEventActionMap) {
        if (entry.first == viewRect) {
            entry.second = std::move(action);
            return;
        }
    }
    boundsEventActionMap.emplace_back(viewRect, std::move(action));
}

bool CanvasBoundsEventComponent::onPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) {
    addTouchDetectorPointerEvent(event);
    return IHandleEventMixin::onPointerEvent(dispatcher, event);
}

bool CanvasBoundsEventComponent::onTouchDetectorPointerEvent(const PointerEvent& event,
                                                             TouchDetectorType type) {
    bool handled = false;
    // Copies, so an action may register further actions.
    const auto actions = eventActionSet;
    // The action is called before `handled` is tested, so an earlier success does not keep later
    // ones from running.
    for (const auto& action : actions) handled = action(event, type) || handled;
    const auto regions = boundsEventActionMap;
    const QPointF p = event.localPosition;
    for (const auto& [rect, action] : regions) {
        // Right and bottom edges are excluded: with regions 0 to 20 and 20 to 40, a touch at 20
        // belongs to the second alone.
        const bool inside =
            p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() && p.y() < rect.bottom();
        if (inside) handled = action(event, type) || handled;
    }
    return handled;
}

CanvasEventManager::CanvasEventManager(CanvasDelegate* canvasDelegate)
    : canvasDelegate_(canvasDelegate),
      canvasBoundsEventComponent_(std::make_unique<CanvasBoundsEventComponent>()) {
    addHandleEventClient(&canvasTranslateComponent());
    addHandleEventClient(&canvasScaleComponent());
    addHandleEventClient(&canvasFlingComponent());
    addHandleEventClient(canvasBoundsEventComponent_.get());
}

CanvasEventManager::~CanvasEventManager() = default;

CanvasTranslateComponent& CanvasEventManager::canvasTranslateComponent() {
    if (!canvasTranslateComponent_)
        canvasTranslateComponent_ = std::make_unique<CanvasTranslateComponent>(canvasDelegate_);
    return *canvasTranslateComponent_;
}

CanvasScaleComponent& CanvasEventManager::canvasScaleComponent() {
    if (!canvasScaleComponent_)
        canvasScaleComponent_ = std::make_unique<CanvasScaleComponent>(canvasDelegate_);
    return *canvasScaleComponent_;
}

CanvasFlingComponent& CanvasEventManager::canvasFlingComponent() {
    if (!canvasFlingComponent_)
        canvasFlingComponent_ = std::make_unique<CanvasFlingComponent>(canvasDelegate_);
    return *canvasFlingComponent_;
}

void CanvasEventManager::handleEvent(const PointerEvent& event) {
    handleDispatchEvent(event);
    // No result of the dispatch is checked here, so the element manager receives the event even
    // after a gesture took it.
    canvasDelegate_->canvasElementManager().handleElementEvent(event);
}

}  // namespace kx

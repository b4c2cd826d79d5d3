/*
 * Holds the current selection as the children of a group and turns the first pointer's events into
 * a new one, by a tap or a marquee. A down event records the point and what lies under it, moves
 * stretch the rectangle, and the up event decides between the two. Either way the result goes
 * through resetSelectElement, which swaps the children, then tells the control manager and last
 * the canvas delegate. With exactly one element selected, questions about ratio lock and controls
 * are answered by that element instead of the group.
 */
#include "canvas/manager/element_select_component.h"

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/input/canvas_event_manager.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_iterable_ex.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/touch/event_ex.h"

namespace kx {

ElementSelectComponent::ElementSelectComponent(CanvasElementControlManager* controlManager)
    : controlManager_(controlManager) {
    // The element manager is read here already, so the control manager must be able to hand it out
    // before it creates the selection.
    attachToCanvasDelegate(controlManager->elementManager()->canvasDelegate());
}

void ElementSelectComponent::resetSelectElement(const ElementList& list) {
    // A copy, taken before the children are replaced: the delegate is told both the old and the
    // new selection.
    const ElementList old = children();
    // Every way into the selection passes here (select-all, a tap, the marquee, the layer panel):
    // what the canvas hides never joins it, so it is neither framed, moved nor deleted with it.
    resetChildren(CanvasElementIterableEx::shownElements(list));
    controlManager_->onSelfSelectElementChanged();
    if (canvasDelegate()) {
        // shared_from_this needs a shared_ptr to own the selection already, so this cannot run
        // from the constructor.
        canvasDelegate()->dispatchCanvasElementSelectChanged(
            std::static_pointer_cast<ElementSelectComponent>(shared_from_this()), old, children());
    }
}

ElementPtr ElementSelectComponent::selectedChildElement() {
    if (children().size() == 1) return children().front();
    // With nothing selected this is the selection itself too, so a caller gets an empty group, not
    // null.
    return shared_from_this();
}

bool ElementSelectComponent::isLockRatio() const {
    if (children().size() == 1) return children().front()->isLockRatio();
    return ElementGroupPainter::isLockRatio();
}

void ElementSelectComponent::setIsLockRatio(bool value) {
    ElementGroupPainter::setIsLockRatio(value);
    // isLockRatio reads the only child's flag, so a value kept on the group alone would seem to
    // have no effect.
    if (children().size() == 1) children().front()->setIsLockRatio(value);
}

bool ElementSelectComponent::isElementSupportControl(int controlType) const {
    if (children().size() == 1) return children().front()->isElementSupportControl(controlType);
    return ElementPainter::isElementSupportControl(controlType);
}

void ElementSelectComponent::flipElementWithScale(std::optional<QPointF> anchor, bool flipX, bool flipY) {
    // Settled once before the loop, so all children mirror about the same point and change places
    // as one picture. Without an anchor or a paint property the children are handed none.
    if (!anchor && paintProperty()) anchor = paintProperty()->paintCenter();
    for (const auto& child : children()) child->flipElementWithScale(anchor, flipX, flipY);
}

// The selection does not add itself, so updateChildPaintPropertyFromChildren refreshes only the
// groups its children report.
std::vector<std::shared_ptr<ElementGroupPainter>> ElementSelectComponent::getGroupPainterList() {
    std::vector<std::shared_ptr<ElementGroupPainter>> out;
    for (const auto& child : children()) {
        const auto groups = child->getGroupPainterList();
        out.insert(out.end(), groups.begin(), groups.end());
    }
    return out;
}

void ElementSelectComponent::updateChildPaintPropertyFromChildren() {
    for (const auto& group : getGroupPainterList()) group->updatePaintPropertyFromChildren();
}

void ElementSelectComponent::dispatchSelfPaintPropertyChanged(const PropertyValue& oldValue,
                                                              const PropertyValue& newValue,
                                                              PropertyType type) {
    // The control bounds are brought up to date before the base class passes the change on.
    controlManager_->updateControlBounds();
    ElementGroupPainter::dispatchSelfPaintPropertyChanged(oldValue, newValue, type);
}

void ElementSelectComponent::onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) {
    // The outline belongs to the screen only, never to an export or raster.
    if (!isSelectedElement() || !canvasDelegate() || paintMeta.hostObject() != canvasDelegate()) return;
    paintPropertyRect(canvas, paintMeta, paint);
}

void ElementSelectComponent::painting(QPainter& canvas, const PaintMeta& paintMeta) {
    if (canvasDelegate() && paintMeta.hostObject() == canvasDelegate()) {
        // The selected elements again above the others, costly ones from their pictures.
        canvasDelegate()->canvasElementManager().paintSelectedAgain(canvas, children(), paintMeta);
        // The group's own painting is passed over here, since the children were just handed to
        // paintSelectedAgain.
        ElementPainter::painting(canvas, paintMeta);
    } else {
        ElementGroupPainter::painting(canvas, paintMeta);
    }
    paintSelectBounds(canvas, paintMeta);
}

void ElementSelectComponent::paintSelectBounds(QPainter& canvas, const PaintMeta& paintMeta) {
    if (!selectBoundsRect || !canvasDelegate()) return;
    const QColor accent = canvasDelegate()->canvasStyle().canvasAccentColor;
    // The pen is not cosmetic, so the paint matrix scales it: at a canvas scale of 4 it is 0.25
    // wide in the scene and comes out as 1.
    const double width = 1 / paintMeta.canvasScale();
    const QRectF rect = *selectBoundsRect;
    paintMeta.withPaintMatrix(canvas, [&](QPainter& c) {
        c.save();
        QPen pen(accent);
        pen.setWidthF(width);
        pen.setCosmetic(false);
        c.setPen(pen);
        QColor fill = accent;
        fill.setAlphaF(0.1f);
        c.setBrush(fill);
        c.drawRect(rect);
        c.restore();
    });
}

void ElementSelectComponent::updateSelectBounds(std::optional<QRectF> rect, bool select) {
    auto* manager = controlManager_->elementManager();
    if (select) {
        // The search uses the rectangle of the marquee so far, not the argument, so it has to come
        // before the assignment below. Passing no rectangle with select set thus ends a marquee
        // and selects what it held; if none was drawn, the selection is emptied.
        const ElementList hits =
            selectBoundsRect ? manager->findElement(std::nullopt, selectBoundsRect) : ElementList{};
        resetSelectElement(hits);
        controlManager_->updatePaintInfoType(CanvasElementControlManager::PaintInfoType::size);
    }
    selectBoundsRect = rect;
    if (canvasDelegate()) canvasDelegate()->dispatchCanvasSelectBoundsChanged();
}

bool ElementSelectComponent::isCanvasGestureHandled() const {
    auto* delegate = canvasDelegate();
    if (!delegate) return false;
    auto& events = delegate->canvasEventManager();
    return events.canvasTranslateComponent().isCanvasEventHandled ||
           events.canvasScaleComponent().isCanvasEventHandled ||
           events.canvasFlingComponent().isCanvasEventHandled;
}

bool ElementSelectComponent::onPointerEvent(PointerDispatchMixin&, const PointerEvent& event) {
    using Kind = PointerEvent::Kind;
    if (!isFirstPointerEvent(event)) {
        // Once the first finger has moved too far for a tap, another finger no longer stops the
        // marquee.
        if (event.kind == Kind::down && !isFirstMoveExceed()) {
            // A second finger early in the gesture makes it a pan or pinch of the canvas.
            ignoreEventHandle = true;
            updateSelectBounds(std::nullopt, false);
        }
        return false;
    }
    auto* delegate = canvasDelegate();
    if (!delegate) return false;
    const QPointF scenePoint = delegate->canvasViewBox().toScenePoint(event.localPosition);
    switch (event.kind) {
        case Kind::down:
            downScenePoint = scenePoint;
            downHitElements = controlManager_->elementManager()->findElement(scenePoint);
            // An empty rectangle starts the marquee without touching the selection, which changes
            // only on the up event.
            updateSelectBounds(QRectF(scenePoint, QSizeF(0, 0)), false);
            break;
        case Kind::move:
            // Dragging up or left gives a negative size: from (10, 10) to (4, 2) it is -6 by -8,
            // normalized to 6 by 8 at (4, 2).
            updateSelectBounds(QRectF(downScenePoint, scenePoint).normalized(), false);
            break;
        case Kind::up:
            // Measured between local positions, not scene points, to tell a marquee from a tap.
            if (EventEx::isMoveExceed(event, firstDownEvent->localPosition)) {
                const ElementList inside = selectBoundsRect ? controlManager_->elementManager()->findElement(
                                                                  std::nullopt, selectBoundsRect)
                                                            : ElementList{};
                // A marquee around nothing clears the selection, unless a pan, pinch or fling of
                // the canvas took the gesture; then the selection stays as it was.
                updateSelectBounds(std::nullopt, !inside.empty() || !isCanvasGestureHandled());
            } else {
                updateSelectBounds(std::nullopt, false);
                if (downHitElements && !downHitElements->empty()) {
                    // A tap selects what lay under the down event, not the up event, and of
                    // several hits just the last.
                    resetSelectElement({downHitElements->back()});
                } else {
                    resetSelectElement({});
                }
                downHitElements.reset();
            }
            break;
        case Kind::cancel:
            // The marquee goes and the selection stays as it was.
            updateSelectBounds(std::nullopt, false);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace kx

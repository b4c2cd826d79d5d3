#pragma once

#include "canvas/element/element_group_painter.h"
#include "canvas/input/pointer_dispatch.h"

namespace kx {

class CanvasElementControlManager;

// The selection: a group whose children are the selected elements, so moving, scaling or
// flipping the selection acts on one element. It is never in the element list. As a pointer client
// it selects by tapping and by drawing a marquee.
class ElementSelectComponent : public ElementGroupPainter,
                               public HandleEventMixin,
                               public CanvasComponentMixin {
public:
    explicit ElementSelectComponent(CanvasElementControlManager* controlManager);

    CanvasElementControlManager* controlManager() const { return controlManager_; }

    // An empty list selects nothing.
    void resetSelectElement(const ElementList& list);
    bool isSelectedElement() const { return !children().empty(); }
    ElementPtr selectedChildElement();

    bool isLockRatio() const override;
    void setIsLockRatio(bool value) override;
    bool isElementSupportControl(int controlType) const override;
    // Mirrors every selected element about the anchor (the selection's centre by default); the
    // selection's own box is not flipped.
    void flipElementWithScale(std::optional<QPointF> anchor, bool flipX, bool flipY) override;
    // The groups inside the selection, not the selection itself.
    std::vector<std::shared_ptr<ElementGroupPainter>> getGroupPainterList() override;
    void updateChildPaintPropertyFromChildren();

    void dispatchSelfPaintPropertyChanged(const PropertyValue& oldValue, const PropertyValue& newValue,
                                          PropertyType type) override;
    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override;
    void painting(QPainter& canvas, const PaintMeta& paintMeta) override;
    void paintSelectBounds(QPainter& canvas, const PaintMeta& paintMeta);

    Paint selectBoundsPaint;
    // The marquee in scene coordinates while one is drawn.
    std::optional<QRectF> selectBoundsRect;
    QPointF downScenePoint;
    std::optional<ElementList> downHitElements;

    void updateSelectBounds(std::optional<QRectF> rect, bool select);
    bool interceptPointerEvent(PointerDispatchMixin&, const PointerEvent&) override { return false; }
    bool onPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) override;

private:
    bool isCanvasGestureHandled() const;

    CanvasElementControlManager* controlManager_;
};

}  // namespace kx

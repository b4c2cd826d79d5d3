#pragma once

#include "canvas/element/element_group_painter.h"

namespace kx {

class CanvasElementControlManager;

// The selection: a group whose children are the selected elements, so moving, scaling or
// flipping the selection acts on one element. It is never in the element list.
class ElementSelectComponent : public ElementGroupPainter {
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

private:
    CanvasElementControlManager* controlManager_;
};

}  // namespace kx

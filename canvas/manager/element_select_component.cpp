#include "canvas/manager/element_select_component.h"

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"

namespace kx {

ElementSelectComponent::ElementSelectComponent(CanvasElementControlManager* controlManager)
    : controlManager_(controlManager) {
    attachToCanvasDelegate(controlManager->elementManager()->canvasDelegate());
}

void ElementSelectComponent::resetSelectElement(const ElementList& list) {
    const ElementList old = children();
    resetChildren(list);
    controlManager_->onSelfSelectElementChanged();
    if (canvasDelegate()) {
        canvasDelegate()->dispatchCanvasElementSelectChanged(
            std::static_pointer_cast<ElementSelectComponent>(shared_from_this()), old, children());
    }
}

ElementPtr ElementSelectComponent::selectedChildElement() {
    if (children().size() == 1) return children().front();
    return shared_from_this();
}

bool ElementSelectComponent::isLockRatio() const {
    if (children().size() == 1) return children().front()->isLockRatio();
    return ElementGroupPainter::isLockRatio();
}

void ElementSelectComponent::setIsLockRatio(bool value) {
    ElementGroupPainter::setIsLockRatio(value);
    if (children().size() == 1) children().front()->setIsLockRatio(value);
}

bool ElementSelectComponent::isElementSupportControl(int controlType) const {
    if (children().size() == 1) return children().front()->isElementSupportControl(controlType);
    return ElementPainter::isElementSupportControl(controlType);
}

void ElementSelectComponent::flipElementWithScale(std::optional<QPointF> anchor, bool flipX, bool flipY) {
    if (!anchor && paintProperty()) anchor = paintProperty()->paintCenter();
    for (const auto& child : children()) child->flipElementWithScale(anchor, flipX, flipY);
}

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
    controlManager_->updateControlBounds();
    ElementGroupPainter::dispatchSelfPaintPropertyChanged(oldValue, newValue, type);
}

void ElementSelectComponent::onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) {
    // The outline belongs to the screen only, never to an export or raster.
    if (!isSelectedElement() || !canvasDelegate() || paintMeta.hostObject() != canvasDelegate()) return;
    paintPropertyRect(canvas, paintMeta, paint);
}

}  // namespace kx

#include "canvas/manager/canvas_element_control_manager.h"

#include <algorithm>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_select_component.h"

namespace kx {

CanvasElementControlManager::CanvasElementControlManager(CanvasElementManager* elementManager)
    : elementManager_(elementManager) {}

std::shared_ptr<ElementSelectComponent> CanvasElementControlManager::elementSelectComponent() {
    if (!elementSelectComponent_) elementSelectComponent_ = std::make_shared<ElementSelectComponent>(this);
    return elementSelectComponent_;
}

bool CanvasElementControlManager::isSelectedElement() {
    return elementSelectComponent()->isSelectedElement();
}

int CanvasElementControlManager::selectedElementCount() {
    return int(elementSelectComponent()->children().size());
}

std::optional<QRectF> CanvasElementControlManager::selectBounds() {
    if (!isSelectedElement()) return std::nullopt;
    return elementSelectComponent()->elementsBounds();
}

bool CanvasElementControlManager::isSelectedGroupElements() {
    const auto& children = elementSelectComponent()->children();
    return children.size() > 1 ||
           (children.size() == 1 && std::dynamic_pointer_cast<ElementGroupPainter>(children.front()));
}

bool CanvasElementControlManager::isSelectedGroupPainter() {
    const auto& children = elementSelectComponent()->children();
    return children.size() == 1 && std::dynamic_pointer_cast<ElementGroupPainter>(children.front());
}

void CanvasElementControlManager::paint(QPainter& canvas, const PaintMeta& paintMeta) {
    elementSelectComponent()->painting(canvas, paintMeta);
}

void CanvasElementControlManager::onSelfSelectElementChanged() {
    updateControlBounds();
    if (auto* delegate = elementManager_->canvasDelegate()) delegate->refresh();
}

void CanvasElementControlManager::onSelfElementListChanged(const ElementList& before,
                                                           const ElementList& after, UndoType type) {
    auto component = elementSelectComponent();
    if (!component->isSelectedElement()) return;
    if (after.size() > before.size() && type == UndoType::redo) {
        component->resetSelectElement({});
        return;
    }
    // Whatever left the list must leave the selection too, whichever way the list changed;
    // a selected child counts as present while its group is.
    const auto present = [&](const ElementPtr& selected) {
        return std::any_of(after.begin(), after.end(),
                           [&](const ElementPtr& e) { return e->containsElement(selected.get()); });
    };
    ElementList kept;
    for (const auto& selected : component->children()) {
        if (present(selected)) kept.push_back(selected);
    }
    if (kept.size() != component->children().size()) component->resetSelectElement(kept);
}

void CanvasElementControlManager::onCanvasElementDeleted(const ElementList& elements) {
    auto component = elementSelectComponent();
    ElementList copy = component->children();
    bool removed = false;
    for (const auto& element : elements) {
        const auto it = std::find(copy.begin(), copy.end(), element);
        if (it != copy.end()) {
            copy.erase(it);
            removed = true;
        }
    }
    if (removed) component->resetSelectElement(copy);
}

}  // namespace kx

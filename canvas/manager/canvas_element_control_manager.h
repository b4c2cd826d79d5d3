#pragma once

#include <QPainter>
#include <memory>
#include <optional>

#include "canvas/element/element_painter.h"
#include "foundation/undo/undo_type.h"

namespace kx {

class CanvasElementManager;
class ElementSelectComponent;

// Keeps the selection consistent with the element list and paints it. Pointer handling and the
// element controls attach here.
class CanvasElementControlManager {
public:
    explicit CanvasElementControlManager(CanvasElementManager* elementManager);

    CanvasElementManager* elementManager() const { return elementManager_; }
    std::shared_ptr<ElementSelectComponent> elementSelectComponent();

    bool isSelectedElement();
    int selectedElementCount();
    std::optional<QRectF> selectBounds();
    bool isSelectedGroupElements();
    bool isSelectedGroupPainter();

    void paint(QPainter& canvas, const PaintMeta& paintMeta);
    void updateControlBounds() {}
    void onSelfSelectElementChanged();
    // Fits the selection to a changed list: selected elements no longer in it are dropped, and a
    // redo that grows the list clears the selection.
    void onSelfElementListChanged(const ElementList& before, const ElementList& after, UndoType type);
    void onCanvasElementDeleted(const ElementList& elements);

private:
    CanvasElementManager* elementManager_;
    std::shared_ptr<ElementSelectComponent> elementSelectComponent_;
};

}  // namespace kx

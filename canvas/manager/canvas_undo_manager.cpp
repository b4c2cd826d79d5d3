#include "canvas/manager/canvas_undo_manager.h"

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_state_stack.h"

namespace kx {

void CanvasUndoManager::addUntoState(const std::shared_ptr<ElementStateStack>& before,
                                     const std::shared_ptr<ElementStateStack>& after) {
    if (!before || !after) return;
    add(UndoActionItem([before] { before->restore(); }, [after] { after->restore(); }));
}

void CanvasUndoManager::notifyChange(UndoType type) {
    UndoActionManager::notifyChange(type);
    if (canvasDelegate_) canvasDelegate_->dispatchCanvasUndoChanged(this, type);
}

}  // namespace kx

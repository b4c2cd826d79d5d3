/*
 * Turns pairs of canvas states into undo steps: two states are compared into an undo side and a
 * redo side, and the step's two actions restore one or the other. All comparisons go through the
 * same sharing_, which is cleared once nothing is left to undo or redo. The actions own the sides,
 * while sides_ watches them weakly so that their memory can be counted.
 */
#include "canvas/manager/canvas_undo_manager.h"

#include "canvas/core/canvas_delegate.h"

namespace kx {

void CanvasUndoManager::addUntoState(const std::shared_ptr<ElementStateStack>& before,
                                     const std::shared_ptr<ElementStateStack>& after) {
    if (!before || !after) return;
    const auto [undoSide, redoSide] = before->changesTo(*after, sharing_);
    addSides(undoSide, redoSide);
}

bool CanvasUndoManager::addUntoStateIfChanged(const std::shared_ptr<ElementStateStack>& before,
                                              const std::shared_ptr<ElementStateStack>& after) {
    if (!before || !after) return false;
    const auto [undoSide, redoSide] = before->changesTo(*after, sharing_);
    // A difference on either side alone is enough for a step.
    if (undoSide->isEmpty() && redoSide->isEmpty()) return false;
    addSides(undoSide, redoSide);
    return true;
}

void CanvasUndoManager::addUntoStateSince(const std::shared_ptr<ElementStateStack>& before,
                                          const ElementPtr& target) {
    if (!before || !target) return;
    auto sides = before->changesToNow(sharing_);
    // Nothing came from the saved elements, so a second snapshot, of the target, serves as the
    // after state.
    if (!sides) sides = before->changesTo(*target->createStateStack(), sharing_);
    addSides(sides->first, sides->second);
}

void CanvasUndoManager::addSides(const std::shared_ptr<ElementStateChange>& undoSide,
                                 const std::shared_ptr<ElementStateChange>& redoSide) {
    // A side expires once its step's actions are gone; clearing those here keeps the list from
    // growing with each step added.
    std::erase_if(sides_, [](const auto& side) { return side.expired(); });
    sides_.push_back(undoSide);
    sides_.push_back(redoSide);
    add(UndoActionItem([undoSide] { undoSide->restore(); }, [redoSide] { redoSide->restore(); }));
}

std::size_t CanvasUndoManager::heldStateBytes() const {
    ElementStateChange::Held held;
    for (const auto& weak : sides_)
        if (const auto side = weak.lock()) side->countHeld(held);
    return held.bytes;
}

void CanvasUndoManager::notifyChange(UndoType type) {
    // A history forgotten shares nothing with the next step.
    if (!canUndo() && !canRedo()) {
        sharing_.clear();
        ElementStateStack::releaseSpareNumbers();
    }
    UndoActionManager::notifyChange(type);
    if (canvasDelegate_) canvasDelegate_->dispatchCanvasUndoChanged(this, type);
}

}  // namespace kx

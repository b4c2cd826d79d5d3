/*
 * Holds the two actions of a step and runs them on request; an empty one does nothing.
 */
#include "foundation/undo/undo_action_item.h"

#include <utility>

namespace kx {

UndoActionItem::UndoActionItem(Action undo, Action redo) : undo_(std::move(undo)), redo_(std::move(redo)) {}

void UndoActionItem::doUndo() const {
    if (undo_) undo_();
}

void UndoActionItem::doRedo() const {
    if (redo_) redo_();
}

}  // namespace kx

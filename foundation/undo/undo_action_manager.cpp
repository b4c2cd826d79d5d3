/*
 * Keeps done and undone steps in two lists used as stacks, newest at the back. Undo and redo first
 * call the before listeners, then move one step across while running its action, then tell the
 * change listeners. Exceptions from actions and listeners are logged and go no further.
 */
#include "foundation/undo/undo_action_manager.h"

#include <utility>

#include "foundation/error/guard_log.h"
#include "foundation/units/display_metrics.h"

namespace kx {

void UndoActionManager::add(UndoActionItem item) {
    undoList_.push_back(std::move(item));
    // Undone steps start from a state that the new step has replaced: after adding A and B,
    // undoing B and adding C, only A and C remain.
    redoList_.clear();
    notifyChange(UndoType::normal);
}

void UndoActionManager::clear() {
    undoList_.clear();
    redoList_.clear();
    notifyChange(UndoType::normal);
}

UndoActionItem UndoActionManager::addRunRedo(UndoActionItem::Action undo, UndoActionItem::Action redo) {
    UndoActionItem item(std::move(undo), std::move(redo));
    // The list gets a copy, since the caller receives the item as well.
    add(item);
    return item;
}

void UndoActionManager::undo() {
    callEach(beforeUndoRedo_, "UndoActionManager before undo");
    // With nothing to undo the change listeners are not told, although the before listeners have
    // run.
    if (undoList_.empty()) return;
    // One step restores every element of a change: the ratio is read once for all of them.
    DisplayMetrics::PinnedRatio pinned;
    // Moved out before it runs, so that a throw leaves it in neither list and an action that
    // changes the list cannot destroy the step being run.
    UndoActionItem item = std::move(undoList_.back());
    undoList_.pop_back();
    try {
        item.doUndo();
        redoList_.push_back(std::move(item));
    } catch (...) {
        logCaughtError("UndoActionManager.undo", std::current_exception());
    }
    notifyChange(UndoType::undo);
}

void UndoActionManager::redo() {
    callEach(beforeUndoRedo_, "UndoActionManager before redo");
    if (redoList_.empty()) return;
    DisplayMetrics::PinnedRatio pinned;
    UndoActionItem item = std::move(redoList_.back());
    redoList_.pop_back();
    try {
        item.doRedo();
        // Pushed directly, since add() would clear the steps still to be redone.
        undoList_.push_back(std::move(item));
    } catch (...) {
        logCaughtError("UndoActionManager.redo", std::current_exception());
    }
    notifyChange(UndoType::redo);
}

int UndoActionManager::addChangeListener(Listener listener) {
    const int id = nextListenerId_++;
    listeners_.push_back({id, std::move(listener)});
    return id;
}

void UndoActionManager::removeChangeListener(int id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

int UndoActionManager::addBeforeUndoRedoListener(Listener listener) {
    // Both listener lists draw on one counter, so an id given to the wrong remove function matches
    // nothing.
    const int id = nextListenerId_++;
    beforeUndoRedo_.push_back({id, std::move(listener)});
    return id;
}

void UndoActionManager::removeBeforeUndoRedoListener(int id) {
    std::erase_if(beforeUndoRedo_, [id](const Entry& e) { return e.id == id; });
}

void UndoActionManager::callEach(const std::vector<Entry>& listeners, const char* where) {
    // A copy, so a listener may remove itself or others while being called.
    const auto copy = listeners;
    // A listener removed during this round is still called in it.
    for (const auto& entry : copy) {
        try {
            if (entry.listener) entry.listener();
        } catch (...) {
            logCaughtError(where, std::current_exception());
        }
    }
}

// Listeners take no argument, so the type matters to overrides only.
void UndoActionManager::notifyChange(UndoType) {
    callEach(listeners_, "UndoActionManager listener");
}

}  // namespace kx

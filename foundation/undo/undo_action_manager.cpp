#include "foundation/undo/undo_action_manager.h"

#include <utility>

#include "foundation/error/guard_log.h"
#include "foundation/units/display_metrics.h"

namespace kx {

void UndoActionManager::add(UndoActionItem item) {
    undoList_.push_back(std::move(item));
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
    add(item);
    return item;
}

void UndoActionManager::undo() {
    if (undoList_.empty()) return;
    // One step restores every element of a change: the ratio is read once for all of them.
    DisplayMetrics::PinnedRatio pinned;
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
    if (redoList_.empty()) return;
    DisplayMetrics::PinnedRatio pinned;
    UndoActionItem item = std::move(redoList_.back());
    redoList_.pop_back();
    try {
        item.doRedo();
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

void UndoActionManager::notifyChange(UndoType) {
    // A copy, so a listener may remove itself or others while being called.
    const auto listeners = listeners_;
    for (const auto& entry : listeners) {
        try {
            if (entry.listener) entry.listener();
        } catch (...) {
            logCaughtError("UndoActionManager listener", std::current_exception());
        }
    }
}

}  // namespace kx

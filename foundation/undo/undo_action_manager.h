#pragma once

#include <functional>
#include <vector>

#include "foundation/undo/undo_action_item.h"
#include "foundation/undo/undo_type.h"

namespace kx {

// Unlimited undo and redo lists of steps that have already been done when they are added
// (adding never runs the redo action).
class UndoActionManager {
public:
    using Listener = std::function<void()>;

    UndoActionManager() = default;
    virtual ~UndoActionManager() = default;
    UndoActionManager(const UndoActionManager&) = delete;
    UndoActionManager& operator=(const UndoActionManager&) = delete;

    void add(UndoActionItem item);
    UndoActionItem addRunRedo(UndoActionItem::Action undo, UndoActionItem::Action redo);

    // A step whose action throws is logged and dropped: it leaves its list without joining the
    // other, since the document may now be anywhere between the two states. Listeners are told
    // either way so that undo/redo buttons follow the lists.
    void undo();
    void redo();

    // Forgets every step, as a document opened afresh has none; listeners are told.
    void clear();

    bool canUndo() const { return !undoList_.empty(); }
    bool canRedo() const { return !redoList_.empty(); }
    const std::vector<UndoActionItem>& undoList() const { return undoList_; }
    const std::vector<UndoActionItem>& redoList() const { return redoList_; }

    // Listeners are called in the order they were added; the id removes one again.
    int addChangeListener(Listener listener);
    void removeChangeListener(int id);
    // Called as an undo or redo begins, before it looks at its list: an edit still open becomes its
    // step first, so that the undo takes it back rather than the step before it.
    int addBeforeUndoRedoListener(Listener listener);
    void removeBeforeUndoRedoListener(int id);

protected:
    // Overrides call the base first.
    virtual void notifyChange(UndoType type);

private:
    struct Entry {
        int id;
        Listener listener;
    };

    std::vector<UndoActionItem> undoList_;
    std::vector<UndoActionItem> redoList_;
    static void callEach(const std::vector<Entry>& listeners, const char* where);

    std::vector<Entry> listeners_;
    std::vector<Entry> beforeUndoRedo_;
    int nextListenerId_ = 1;
};

}  // namespace kx

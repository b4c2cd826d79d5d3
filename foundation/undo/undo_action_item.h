#pragma once

#include <functional>

namespace kx {

// One undoable step: the two actions that take the document back and forth across it.
class UndoActionItem {
public:
    using Action = std::function<void()>;

    UndoActionItem(Action undo, Action redo);

    void doUndo() const;
    void doRedo() const;

private:
    Action undo_;
    Action redo_;
};

}  // namespace kx

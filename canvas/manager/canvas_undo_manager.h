#pragma once

#include <memory>

#include "foundation/undo/undo_action_manager.h"

namespace kx {

class CanvasDelegate;
class ElementStateStack;

// The canvas's undo history; every change notice also reaches the canvas listeners.
class CanvasUndoManager : public UndoActionManager {
public:
    explicit CanvasUndoManager(CanvasDelegate* canvasDelegate) : canvasDelegate_(canvasDelegate) {}

    CanvasDelegate* canvasDelegate() const { return canvasDelegate_; }
    // One step restoring `before` on undo and `after` on redo; nothing unless both are given.
    void addUntoState(const std::shared_ptr<ElementStateStack>& before,
                      const std::shared_ptr<ElementStateStack>& after);

protected:
    void notifyChange(UndoType type) override;

private:
    CanvasDelegate* canvasDelegate_;
};

}  // namespace kx

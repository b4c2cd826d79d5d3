#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "canvas/element/element_state_stack.h"
#include "foundation/undo/undo_action_manager.h"

namespace kx {

class CanvasDelegate;

// The canvas's undo history; every change notice also reaches the canvas listeners.
class CanvasUndoManager : public UndoActionManager {
public:
    explicit CanvasUndoManager(CanvasDelegate* canvasDelegate) : canvasDelegate_(canvasDelegate) {}

    CanvasDelegate* canvasDelegate() const { return canvasDelegate_; }
    // One step restoring `before` on undo and `after` on redo; nothing unless both are given. The
    // step keeps only what differs between the two.
    void addUntoState(const std::shared_ptr<ElementStateStack>& before,
                      const std::shared_ptr<ElementStateStack>& after);
    // The same, but no step when the two states do not differ; answers whether one was added.
    bool addUntoStateIfChanged(const std::shared_ptr<ElementStateStack>& before,
                               const std::shared_ptr<ElementStateStack>& after);
    // The same with `after` the state `target` is in now, read from the elements `before` saved
    // where it can, so no second whole snapshot is taken.
    void addUntoStateSince(const std::shared_ptr<ElementStateStack>& before, const ElementPtr& target);

    // What the element states of the steps in the history hold, each shared buffer once.
    std::size_t heldStateBytes() const;

protected:
    void notifyChange(UndoType type) override;

private:
    void addSides(const std::shared_ptr<ElementStateChange>& undoSide,
                  const std::shared_ptr<ElementStateChange>& redoSide);

    CanvasDelegate* canvasDelegate_;
    ElementStateSharing sharing_;
    // The sides of the steps added, while the history keeps them.
    std::vector<std::weak_ptr<const ElementStateChange>> sides_;
};

}  // namespace kx

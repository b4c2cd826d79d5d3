/*
 * A set of callbacks that a client fills in and registers with a CanvasDelegate. The delegate
 * calls them directly, in order of registration, and recognises a listener by its shared pointer,
 * so removing one takes the same pointer that was added.
 */
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "canvas/element/element_painter.h"
#include "foundation/undo/undo_type.h"

namespace kx {

class CanvasDelegate;
class CanvasUndoManager;
class CanvasViewBox;
class ElementSelectComponent;
class IUnit;
struct PointerEvent;

// Optional callbacks on changes of one canvas; an unset one is skipped.
struct CanvasListener {
    std::function<void()> onCanvasPaint;
    // The time is that of the refresh before the latest, in milliseconds since the epoch, or 0 if
    // there was none.
    std::function<void(CanvasDelegate*, std::chrono::milliseconds)> onCanvasIdle;
    std::function<void(CanvasViewBox*, bool paintBoundsChanged, bool completed)> onCanvasViewBoxChanged;
    std::function<void(const IUnit* oldUnit, const IUnit* newUnit)> onCanvasUnitChanged;
    std::function<void()> onCanvasSelectBoundsChanged;
    std::function<void(const ElementPtr&, const PropertyValue& oldValue, const PropertyValue& newValue,
                       PropertyType)>
        onCanvasElementPropertyChanged;
    std::function<void(const std::shared_ptr<ElementSelectComponent>&, const ElementList& oldList,
                       const ElementList& newList)>
        onCanvasElementSelectChanged;
    std::function<void(const ElementList& oldList, const ElementList& newList, const ElementList& changed,
                       UndoType)>
        onCanvasElementListChanged;
    std::function<void(const ElementPtr&)> onDoubleTapElement;
    // The kind of change is not passed on; after an undo or redo the selection has already been
    // cleared.
    std::function<void(CanvasUndoManager*)> onCanvasUndoChanged;
    std::function<void()> onCanvasGroupChanged;
    std::function<void()> onCanvasUngroupChanged;
    std::function<void(const PointerEvent&)> onCanvasEventChanged;
};

}  // namespace kx

#pragma once

namespace kx {

// Why an undo manager's listeners are told of a change.
enum class UndoType { none, normal, undo, redo };

}  // namespace kx

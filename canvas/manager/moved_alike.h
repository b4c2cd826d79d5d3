#pragma once

#include <QPointF>
#include <optional>
#include <span>

namespace kx {

class ElementPainter;

// One change heard of an element: a move that changed nothing else carries its step.
struct MemberChange {
    const ElementPainter* member = nullptr;
    std::optional<QPointF> shift;
};

// Whether many elements still draw what they drew, only moved: every change heard of since is a move
// of one of them that changed nothing else, and each one's moves add up to the same step. That step,
// or none. It is the one test by which a picture of them, or the bounds around them, follow a move
// instead of each member's drawing or place being worked out again; anything else it cannot vouch for
// (a flip in place, a new path, a member left out or a stranger among them) answers none.
// `changes` in the order they were heard; `members` each once, in any order.
std::optional<QPointF> movedAlike(std::span<const MemberChange> changes,
                                  std::span<const ElementPainter* const> members);

}  // namespace kx

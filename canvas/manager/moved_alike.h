#pragma once

#include <QPointF>
#include <QTransform>
#include <memory>
#include <optional>
#include <span>

namespace kx {

class ElementPainter;

// One change heard of an element: a move that changed nothing else carries its step.
struct MemberChange {
    MemberChange() = default;
    MemberChange(const ElementPainter* member, std::optional<QPointF> shift = std::nullopt,
                 std::shared_ptr<const QTransform> mapped = nullptr)
        : member(member), shift(shift), mapped(std::move(mapped)) {}

    const ElementPainter* member = nullptr;
    std::optional<QPointF> shift;
    // A change that carried the element's whole placement along one map of the scene (a turn or a
    // stretch about a point), that map; none for a move (see shift) and for any other change. Held
    // apart and shared by every owner told of the change: a move, the common change of many at once,
    // keeps the record small.
    std::shared_ptr<const QTransform> mapped;

    // The scene map of the change, a move's included; none for a change that is no such map.
    std::optional<QTransform> map() const {
        if (mapped) return *mapped;
        if (shift) return QTransform::fromTranslate(shift->x(), shift->y());
        return std::nullopt;
    }
};

// Whether many elements still draw what they drew, only moved: every change heard of since is a move
// of one of them that changed nothing else, and each one's moves add up to the same step. That step,
// or none. It is the one test by which a picture of them, or the bounds around them, follow a move
// instead of each member's drawing or place being worked out again; anything else it cannot vouch for
// (a flip in place, a new path, a member left out or a stranger among them) answers none.
// `changes` in the order they were heard; `members` each once, in any order.
std::optional<QPointF> movedAlike(std::span<const MemberChange> changes,
                                  std::span<const ElementPainter* const> members);

// The same for a turn or a stretch of them all: every change heard of since is such a map of one of
// them, and each one's maps, one after the other, make the same map. That map, or none.
std::optional<QTransform> mappedAlike(std::span<const MemberChange> changes,
                                      std::span<const ElementPainter* const> members);

}  // namespace kx

/*
 * Decides whether a batch of recorded changes carried a set of elements along by one common step
 * or one common scene map. Both functions first turn away batches that cannot qualify, then try a
 * cheap comparison in the given order, and only then sort by member pointer and combine each
 * member's changes. Steps are added and maps are multiplied, so only the maps depend on the order
 * in which they were heard.
 */
#include "canvas/manager/moved_alike.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kx {

namespace {

bool sameStep(const QPointF& a, const QPointF& b) {
    const auto close = [](double x, double y) {
        // The tolerance is 1e-6 up to a size of 1 and grows with the values beyond: 1000 and
        // 1000.0005 count as equal, since 0.001 is allowed there.
        return std::abs(x - y) <= 1e-6 * std::max({1.0, std::abs(x), std::abs(y)});
    };
    return close(a.x(), b.x()) && close(a.y(), b.y());
}

bool sameMap(const QTransform& a, const QTransform& b) {
    const auto close = [](double x, double y) {
        return std::abs(x - y) <= 1e-6 * std::max({1.0, std::abs(x), std::abs(y)});
    };
    return close(a.m11(), b.m11()) && close(a.m12(), b.m12()) && close(a.m21(), b.m21()) &&
           close(a.m22(), b.m22()) && close(a.dx(), b.dx()) && close(a.dy(), b.dy());
}

}  // namespace

std::optional<QPointF> movedAlike(std::span<const MemberChange> changes,
                                  std::span<const ElementPainter* const> members) {
    // With fewer changes than members, at least one member has not changed. Turning away empty
    // members also means that changes.front() below exists.
    if (members.empty() || changes.size() < members.size()) return std::nullopt;
    if (std::any_of(changes.begin(), changes.end(), [](const MemberChange& c) { return !c.shift; }))
        return std::nullopt;
    // An arrow key on them: each once, in their own order, by one step. Told without sorting.
    if (changes.size() == members.size() &&
        std::equal(changes.begin(), changes.end(), members.begin(),
                   [](const MemberChange& c, const ElementPainter* m) { return c.member == m; })) {
        const QPointF step = *changes.front().shift;
        for (const MemberChange& c : changes) {
            // Each member has just one change here, so sorting could not alter the answer.
            if (!sameStep(*c.shift, step)) return std::nullopt;
        }
        return step;
    }
    // Any order, several moves each: by member, each one's moves add up to where it went.
    std::vector<MemberChange> byMember(changes.begin(), changes.end());
    std::sort(byMember.begin(), byMember.end(),
              [](const MemberChange& a, const MemberChange& b) { return a.member < b.member; });
    // Declared outside the block because members becomes a view of it and is read until the end.
    std::vector<const ElementPainter*> sorted;
    if (!std::is_sorted(members.begin(), members.end())) {
        sorted.assign(members.begin(), members.end());
        std::sort(sorted.begin(), sorted.end());
        members = sorted;
    }
    std::optional<QPointF> step;
    size_t at = 0;
    // Both lists now ascend by pointer and are walked side by side. For members A and B with steps
    // A +1, B +3, A +2, the sums are 3 and 3, so the answer is 3.
    for (size_t i = 0; i < byMember.size();) {
        const ElementPainter* member = byMember[i].member;
        // Every member moved, and nothing else did.
        if (at == members.size() || members[at] != member) return std::nullopt;
        ++at;
        QPointF by;
        for (; i < byMember.size() && byMember[i].member == member; ++i) by += *byMember[i].shift;
        if (step && !sameStep(by, *step)) return std::nullopt;
        if (!step) step = by;
    }
    // The count alone does not show this: two changes of A and none of B pass the first check, but
    // the walk ends with B still waiting.
    if (at != members.size()) return std::nullopt;
    return step;
}

std::optional<QTransform> mappedAlike(std::span<const MemberChange> changes,
                                      std::span<const ElementPainter* const> members) {
    if (members.empty() || changes.size() < members.size()) return std::nullopt;
    // map() turns a plain move into a translation, so moves may be mixed with turns and stretches.
    if (std::any_of(changes.begin(), changes.end(), [](const MemberChange& c) { return !c.map(); }))
        return std::nullopt;
    // A step of a turn or a stretch: each once, in their own order.
    if (changes.size() == members.size() &&
        std::equal(changes.begin(), changes.end(), members.begin(),
                   [](const MemberChange& c, const ElementPainter* m) { return c.member == m; })) {
        const QTransform map = *changes.front().map();
        for (const MemberChange& c : changes) {
            if (!sameMap(*c.map(), map)) return std::nullopt;
        }
        return map;
    }
    // Any order, several each: by member, each one's maps in the order heard.
    std::vector<MemberChange> byMember(changes.begin(), changes.end());
    // Stable, because maps do not commute: a quarter turn about the origin and then a step of (10,
    // 0) takes the origin to (10, 0), while the other order takes it to (0, 10).
    std::stable_sort(byMember.begin(), byMember.end(),
                     [](const MemberChange& a, const MemberChange& b) { return a.member < b.member; });
    std::vector<const ElementPainter*> sorted;
    if (!std::is_sorted(members.begin(), members.end())) {
        sorted.assign(members.begin(), members.end());
        std::sort(sorted.begin(), sorted.end());
        members = sorted;
    }
    std::optional<QTransform> map;
    size_t at = 0;
    for (size_t i = 0; i < byMember.size();) {
        const ElementPainter* member = byMember[i].member;
        if (at == members.size() || members[at] != member) return std::nullopt;
        ++at;
        QTransform by;
        // Starts from the identity; with QTransform the left factor applies first, so the later
        // change is multiplied on the right.
        for (; i < byMember.size() && byMember[i].member == member; ++i) by *= *byMember[i].map();
        if (map && !sameMap(by, *map)) return std::nullopt;
        if (!map) map = by;
    }
    if (at != members.size()) return std::nullopt;
    return map;
}

}  // namespace kx

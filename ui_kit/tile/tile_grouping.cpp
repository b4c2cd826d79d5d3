/*
 * Turns a flat list of entries into the sections of a scroll view, joining neighbours that can
 * share one section. groupTiles() walks the entries once with at most one group open, and closes
 * it when an entry does not fit. Plans hold indices into the entries, in their original order.
 * gridEdgePadding() separately works out the outer padding of a grid cell from its position.
 */
#include "ui_kit/tile/tile_grouping.h"

#include <array>

namespace kx {

namespace {

// One kind of section and the indices gathered for it so far. What it accepts depends on whether
// its group is open.
struct Transform {
    SliverType type;
    std::vector<int> group;

    // A tile that names no kind can join a group but not start one, hence the check that the group
    // is not empty.
    bool isDefaultTile(const TileSpec& t) const {
        return t.sliverKind == SliverKind::none && !t.fillRemaining && !group.empty();
    }
    bool supports(const TileEntry& e) const {
        if (!e.tile) return false;
        const TileSpec& t = *e.tile;
        switch (type) {
            case SliverType::list:
                return t.sliverKind == SliverKind::list || isDefaultTile(t);
            case SliverType::grid:
                return t.sliverKind == SliverKind::grid && t.crossAxisCount > 0;
            case SliverType::mainAxisGroup:
                return t.sliverKind == SliverKind::mainAxisGroup ||
                       (t.sliverKind == SliverKind::none && !group.empty());
            case SliverType::reorderableList:
                return t.sliverKind == SliverKind::reorderableList || isDefaultTile(t);
            default:
                return false;
        }
    }
};

}  // namespace

std::vector<SliverPlan> groupTiles(const std::vector<TileEntry>& entries) {
    std::array<Transform, 4> chain{{{SliverType::list, {}},
                                    {SliverType::grid, {}},
                                    {SliverType::mainAxisGroup, {}},
                                    {SliverType::reorderableList, {}}}};
    std::vector<SliverPlan> out;
    const auto emitGroup = [&](Transform& t) {
        if (!t.group.empty()) {
            SliverPlan plan{t.type, t.group};
            if (t.type == SliverType::grid) {
                // The first tile speaks for the whole grid; differing spacings in later tiles are
                // not used.
                const TileSpec& first = *entries[t.group.front()].tile;
                plan.crossAxisCount = first.crossAxisCount;
                plan.mainAxisSpacing = first.mainAxisSpacing;
                plan.crossAxisSpacing = first.crossAxisSpacing;
            }
            out.push_back(std::move(plan));
        }
        t.group.clear();
    };
    const auto add = [&](Transform& t, int i) {
        // A new column count needs a new grid, so counts of 2, 2, 3 give two plans. The group must
        // be checked first, as back() needs an element.
        if (t.type == SliverType::grid && !t.group.empty() &&
            entries[t.group.back()].tile->crossAxisCount != entries[i].tile->crossAxisCount)
            emitGroup(t);
        t.group.push_back(i);
    };

    Transform* current = nullptr;
    for (int i = 0; i < int(entries.size()); ++i) {
        const TileEntry& e = entries[i];
        bool handled = false;
        Transform* skip = nullptr;
        if (current) {
            if (current->supports(e)) {
                add(*current, i);
                handled = true;
            } else {
                emitGroup(*current);
                // The group just closed refused this entry while open, and accepts no more when
                // empty, so it need not be asked again.
                skip = current;
                current = nullptr;
            }
        }
        if (!handled) {
            // Every group is empty here, so only a tile that names its kind can open one. For
            // list, plain, grid of 2, plain, the first plain tile joins the list and the last
            // becomes a box of its own.
            for (Transform& t : chain) {
                if (&t == skip || !t.supports(e)) continue;
                add(t, i);
                current = &t;
                handled = true;
                break;
            }
        }
        if (!handled) {
            if (e.tile && e.tile->fillRemaining)
                out.push_back({SliverType::fillRemaining, {i}});
            else
                out.push_back({e.isSliver && !e.tile ? SliverType::sliver : SliverType::boxAdapter, {i}});
            current = nullptr;
        }
    }
    // No later entry closes the last group, so it is written out here.
    if (current) emitGroup(*current);
    return out;
}

QMarginsF gridEdgePadding(int i, int n, int c, double m, double s, std::optional<double> edgePaddingBottom) {
    // Guards the divisions by c below.
    if (c <= 0) return {};
    const double left = i % c == 0 ? s : 0;
    const double top = i < c ? m : 0;
    const double right = i % c == c - 1 ? s : 0;
    // Rounds up so a part-filled last row counts: 5 cells in 3 columns make 2 rows. Cell 4 is then
    // in the last row and gets bottom padding, but sits in the middle column and gets none at the
    // sides.
    const int rows = (n + c - 1) / c;
    const double bottom = rows == i / c + 1 ? edgePaddingBottom.value_or(m) : 0;
    return {left, top, right, bottom};
}

}  // namespace kx

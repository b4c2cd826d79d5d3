#pragma once

#include <QMarginsF>
#include <optional>
#include <vector>

namespace kx {

enum class SliverKind { none, list, grid, reorderableList, mainAxisGroup };

// How a tile wants to be laid out in a scroll view.
struct TileSpec {
    SliverKind sliverKind = SliverKind::none;
    int crossAxisCount = 0;
    double mainAxisSpacing = 0;
    double crossAxisSpacing = 0;
    bool fillRemaining = false;
    bool centreInFill = false;
    bool fillOverscroll = false;
    std::optional<double> edgePaddingBottom;
};

// One entry of the flat list: a tile with its spec, or another view that may already be a
// scrolling part of its own.
struct TileEntry {
    std::optional<TileSpec> tile;
    bool isSliver = false;
};

enum class SliverType { list, grid, reorderableList, mainAxisGroup, fillRemaining, boxAdapter, sliver };

// One scrolling part: its members are indices into the flat list.
struct SliverPlan {
    SliverType type;
    std::vector<int> members;
    // Grids: the first member's settings.
    int crossAxisCount = 0;
    double mainAxisSpacing = 0;
    double crossAxisSpacing = 0;
    bool operator==(const SliverPlan&) const = default;
};

// Gathers consecutive tiles of one kind into groups (a grid is cut where its column count
// changes), turns fill tiles into fill-remaining parts, and wraps every other view.
std::vector<SliverPlan> groupTiles(const std::vector<TileEntry>& entries);

// The padding of grid member i of n, so that the grid has margins equal to its gaps.
QMarginsF gridEdgePadding(int index, int count, int columns, double mainAxisSpacing, double crossAxisSpacing,
                          std::optional<double> edgePaddingBottom);

}  // namespace kx

#pragma once

#include <QRectF>
#include <cstdint>
#include <vector>

#include "canvas/element/element_painter.h"

namespace kx {

// Where the elements of one list lie in the scene, on a grid: a frame finds the few elements under a
// repainted part (a pan's new strip, the glow's band) without asking each of a large design's
// elements. Built from the list when asked after a change of the list; an element that moves is asked
// on every query instead, until many have.
class ElementSceneIndex {
public:
    // Below this many elements each is simply asked.
    static constexpr size_t indexedCount = 256;

    void invalidate() {
        valid_ = false;
        moved_.clear();
    }
    // The element lies elsewhere now: it is asked on every query from then on, until so many have
    // moved that the index is built again.
    void moved(const ElementPainter* element) {
        if (!valid_) return;
        if (moved_.size() >= maxMoved) {
            invalidate();
            return;
        }
        moved_.push_back(element);
    }
    // Positions in the list, ascending (the drawing order), of the elements that may meet one of the
    // scene rectangles; each still has to be tested exactly. The answer lives until the next call.
    const std::vector<uint32_t>& candidates(const ElementList& list, const std::vector<QRectF>& rects);

private:
    void rebuild(const ElementList& list);
    // The cells a scene rectangle covers, clamped to the grid; false when it lies beside the grid.
    bool cellRange(const QRectF& rect, int& c0, int& r0, int& c1, int& r1) const;

    // Each is looked for in the list at the next query.
    static constexpr size_t maxMoved = 16;
    void placeMoved(const ElementList& list);

    bool valid_ = false;
    std::vector<const ElementPainter*> moved_;
    // Which positions are in always_.
    std::vector<bool> inAlways_;
    // What the index was built from: the list's size and its first element.
    size_t size_ = 0;
    const ElementPainter* first_ = nullptr;
    QRectF area_;
    int columns_ = 0;
    int rows_ = 0;
    double cellWidth_ = 1;
    double cellHeight_ = 1;
    // The elements of each cell, cell after cell: cell i holds entries_[starts_[i], starts_[i + 1]).
    std::vector<uint32_t> starts_;
    std::vector<uint32_t> entries_;
    // Asked on every query: elements without bounds, and those spread over many cells.
    std::vector<uint32_t> always_;
    // The query that last met each element, so that one found in two cells counts once.
    std::vector<uint32_t> seen_;
    uint32_t query_ = 0;
    std::vector<uint32_t> found_;
};

}  // namespace kx

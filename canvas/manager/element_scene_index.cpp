#include "canvas/manager/element_scene_index.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kx {

namespace {

// An element is hit within this reach of its bounds (hitTest's margin for small and line-like ones),
// and a little more for rounding. The queries are widened by it, not the elements: widened, each of
// many small elements would lie in so many cells that all of them were asked on every query.
constexpr double reach = ElementPainter::hitMargin + 1;
// An element spread over more cells than this is asked on every query instead.
constexpr int maxCellsPerElement = 16;
constexpr int maxSide = 2048;

}  // namespace

bool ElementSceneIndex::cellRange(const QRectF& rect, int& c0, int& r0, int& c1, int& r1) const {
    const QRectF r = rect.normalized();
    if (r.right() < area_.left() || r.left() > area_.right() || r.bottom() < area_.top() ||
        r.top() > area_.bottom()) {
        return false;
    }
    const auto column = [&](double x) {
        return std::clamp(int(std::floor((x - area_.left()) / cellWidth_)), 0, columns_ - 1);
    };
    const auto row = [&](double y) {
        return std::clamp(int(std::floor((y - area_.top()) / cellHeight_)), 0, rows_ - 1);
    };
    c0 = column(r.left());
    c1 = column(r.right());
    r0 = row(r.top());
    r1 = row(r.bottom());
    return true;
}

void ElementSceneIndex::rebuild(const ElementList& list) {
    valid_ = true;
    size_ = list.size();
    first_ = list.empty() ? nullptr : list.front().get();
    starts_.clear();
    entries_.clear();
    always_.clear();
    moved_.clear();
    inAlways_.clear();
    seen_.assign(list.size(), 0);
    query_ = 0;
    if (list.size() < indexedCount) return;

    std::vector<QRectF> bounds(list.size());
    std::vector<bool> placed(list.size(), false);
    bool any = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const auto b = list[i]->elementsBounds();
        if (!b || !std::isfinite(b->left()) || !std::isfinite(b->top()) || !std::isfinite(b->width()) ||
            !std::isfinite(b->height())) {
            always_.push_back(uint32_t(i));
            continue;
        }
        bounds[i] = b->normalized();
        placed[i] = true;
        area_ = any ? area_.united(bounds[i]) : bounds[i];
        any = true;
    }
    if (!any) {
        columns_ = rows_ = 0;
        starts_.assign(1, 0);
        return;
    }
    // Room for the widened queries at the edges, and an area never without width or height.
    area_ = area_.adjusted(-reach, -reach, reach, reach);
    // About one cell an element, shaped like the area.
    const double n = double(list.size());
    const double aspect = area_.width() / area_.height();
    columns_ = std::clamp(int(std::lround(std::sqrt(n * aspect))), 1, maxSide);
    rows_ = std::clamp(int(std::lround(n / columns_)), 1, maxSide);
    cellWidth_ = area_.width() / columns_;
    cellHeight_ = area_.height() / rows_;

    std::vector<uint32_t> counts(size_t(columns_) * rows_ + 1, 0);
    const auto eachCell = [&](size_t i, auto&& action) {
        int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
        cellRange(bounds[i], c0, r0, c1, r1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) action(size_t(r) * columns_ + c);
    };
    for (size_t i = 0; i < list.size(); ++i) {
        if (!placed[i]) continue;
        int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
        cellRange(bounds[i], c0, r0, c1, r1);
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > maxCellsPerElement) {
            placed[i] = false;
            always_.push_back(uint32_t(i));
            continue;
        }
        eachCell(i, [&](size_t cell) { ++counts[cell + 1]; });
    }
    std::partial_sum(counts.begin(), counts.end(), counts.begin());
    starts_ = counts;
    entries_.resize(starts_.back());
    for (size_t i = 0; i < list.size(); ++i) {
        if (placed[i]) eachCell(i, [&](size_t cell) { entries_[counts[cell]++] = uint32_t(i); });
    }
    std::sort(always_.begin(), always_.end());
    inAlways_.assign(list.size(), false);
    for (const uint32_t i : always_) inAlways_[i] = true;
}

void ElementSceneIndex::placeMoved(const ElementList& list) {
    // A short list, or one without bounds, is asked whole anyway.
    if (inAlways_.size() != list.size()) {
        moved_.clear();
        return;
    }
    for (const ElementPainter* element : moved_) {
        // Only a top-level element has a place; a member of a group moves with its group's bounds.
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const ElementPtr& e) { return e.get() == element; });
        if (it == list.end()) continue;
        const auto i = size_t(it - list.begin());
        if (inAlways_[i]) continue;
        inAlways_[i] = true;
        always_.insert(std::upper_bound(always_.begin(), always_.end(), uint32_t(i)), uint32_t(i));
    }
    moved_.clear();
    // Asked on every query, they would soon cost what the grid spares.
    if (always_.size() > std::max<size_t>(64, list.size() / 16)) valid_ = false;
}

const std::vector<uint32_t>& ElementSceneIndex::candidates(const ElementList& list,
                                                           const std::vector<QRectF>& rects) {
    const ElementPainter* first = list.empty() ? nullptr : list.front().get();
    if (valid_ && size_ == list.size() && first_ == first && !moved_.empty()) placeMoved(list);
    if (!valid_ || size_ != list.size() || first_ != first) rebuild(list);
    found_.clear();
    if (list.size() < indexedCount) {
        found_.resize(list.size());
        std::iota(found_.begin(), found_.end(), 0u);
        return found_;
    }
    if (++query_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0u);
        query_ = 1;
    }
    const auto take = [&](uint32_t i) {
        if (seen_[i] == query_) return;
        seen_[i] = query_;
        found_.push_back(i);
    };
    for (const uint32_t i : always_) take(i);
    if (columns_ > 0) {
        for (const QRectF& rect : rects) {
            int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
            if (!cellRange(rect.normalized().adjusted(-reach, -reach, reach, reach), c0, r0, c1, r1))
                continue;
            for (int r = r0; r <= r1; ++r) {
                for (int c = c0; c <= c1; ++c) {
                    const size_t cell = size_t(r) * columns_ + c;
                    for (uint32_t k = starts_[cell]; k < starts_[cell + 1]; ++k) take(entries_[k]);
                }
            }
        }
    }
    std::sort(found_.begin(), found_.end());
    return found_;
}

}  // namespace kx

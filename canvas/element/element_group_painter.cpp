/*
 * Lets a list of elements be drawn, moved, rotated, scaled and copied as one. The group's own
 * property is derived from the children when resetChildren replaces the list; a later transform
 * changes that property and then passes the change down to the children, without forming the union
 * again. Nested groups are reached because each child answers the same virtual calls. A copy fills
 * its list of children first and installs it with resetChildren at the end.
 */
#include "canvas/element/element_group_painter.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <numbers>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_refresh_batch.h"
#include "canvas/element/element_state_stack.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_picture_cache.h"
#include "foundation/geometry/matrix4_ex.h"
#include "foundation/geometry/rect_ex.h"
#include "foundation/units/display_metrics.h"
#include "foundation/util/parallel_runs.h"

namespace kx {

namespace {

// How far ahead of the member being changed the rest of what its change reads is asked for, once
// its first line is in: a member's change is a long chain of calls, so the processor would not
// reach the next member's memory by itself before it needs it.
constexpr size_t kPartsAhead = 8;

// Changes each member, asking ahead for the memory each change will read: the member's first line,
// then its geometry, its record and its place in the picture cache.
template <class Change>
void changeEach(const ElementList& members, const ElementPictureCache* cache, Change&& change) {
    for (size_t i = 0; i < members.size(); ++i) {
        ElementPainter::prefetchAhead(members, i);
        // With ten members, changing member 0 asks for member 8 and changing member 1 for member
        // 9; after that nothing is left to ask for.
        if (i + kPartsAhead < members.size()) {
            if (const ElementPainter* ahead = members[i + kPartsAhead].get()) {
                ahead->prefetchForChange();
                if (cache) cache->prefetchChange(ahead);
            }
        }
        change(*members[i]);
    }
}

}  // namespace

const ElementPictureCache* ElementGroupPainter::pictureCache() const {
    CanvasDelegate* delegate = canvasDelegate();
    return delegate ? &delegate->canvasElementManager().pictureCache() : nullptr;
}

ElementPtr ElementGroupPainter::createGroupIfNeed(const ElementList& list) {
    if (list.empty()) return nullptr;
    if (list.size() < 2) return list.front();
    return createGroup(list);
}

std::shared_ptr<ElementGroupPainter> ElementGroupPainter::createGroup(const ElementList& list) {
    auto group = std::make_shared<ElementGroupPainter>();
    group->resetChildren(list);
    return group;
}

void ElementGroupPainter::resetChildren(ElementList list) {
    children_ = std::move(list);
    // Dropped by hand, because the count check in paintCost cannot notice a new list of the same
    // length.
    costMemo_.reset();
    updatePaintPropertyFromChildren();
}

// An empty list leaves the group without a property, while children that all lack bounds give it
// an empty rectangle. The property is built anew, so an angle the group had gathered is not
// carried over.
void ElementGroupPainter::updatePaintPropertyFromChildren() {
    if (children_.empty()) {
        setPaintProperty(std::nullopt);
        return;
    }
    // Unset until the first child with bounds; starting from a default rectangle would pull the
    // scene's origin into the union. Children at (20, 0) and (40, 5), each 10 by 10, give (20, 0)
    // with size 30 by 15.
    std::optional<QRectF> bounds;
    for (const auto& child : children_) {
        const auto b = child->paintPropertyBounds();
        if (!b) continue;
        bounds = bounds ? RectEx::expandToInclude(*bounds, *b) : *b;
    }
    PaintProperty property;
    property.initWith(bounds.value_or(QRectF()));
    setPaintProperty(property);
}

// The children come first, so whatever a subclass draws for the group itself lies on top. Each
// child applies the matrices of paintMeta on its own, so the canvas must not carry them yet.
void ElementGroupPainter::painting(QPainter& canvas, const PaintMeta& paintMeta) {
    for (const auto& child : children_) child->painting(canvas, paintMeta);
    ElementPainter::painting(canvas, paintMeta);
}

qint64 ElementGroupPainter::paintCost() const {
    // The group counts as 1 itself: children of cost 3 and 4 make 8. The count also catches a list
    // whose length changed without resetChildren.
    if (!costMemo_ || costMemo_->count != children_.size()) {
        qint64 cost = 1;
        for (const auto& child : children_) cost += child->paintCost();
        costMemo_ = CostMemo{children_.size(), cost};
    }
    return costMemo_->cost;
}

void ElementGroupPainter::attachToCanvasDelegate(CanvasDelegate* delegate) {
    // When the group moves to another delegate, the base call reaches the group's own
    // detachFromCanvasDelegate, so the children leave the old canvas before they join the new one.
    ElementPainter::attachToCanvasDelegate(delegate);
    for (const auto& child : children_) child->attachToCanvasDelegate(delegate);
}

void ElementGroupPainter::detachFromCanvasDelegate() {
    ElementPainter::detachFromCanvasDelegate();
    for (const auto& child : children_) child->detachFromCanvasDelegate();
}

bool ElementGroupPainter::containsElement(const ElementPainter* element) const {
    if (element == this) return true;
    for (const auto& child : children_) {
        if (child->containsElement(element)) return true;
    }
    return false;
}

// Leaves only, in painting order and through all nested groups; the groups themselves are left
// out, and an empty group adds nothing.
ElementList ElementGroupPainter::getSingleElementList() {
    ElementList out;
    for (const auto& child : children_) {
        const ElementList leaves = child->getSingleElementList();
        out.insert(out.end(), leaves.begin(), leaves.end());
    }
    return out;
}

// The group itself comes first, then the groups nested in each child. shared_from_this throws
// unless a shared_ptr already owns the group.
std::vector<std::shared_ptr<ElementGroupPainter>> ElementGroupPainter::getGroupPainterList() {
    std::vector<std::shared_ptr<ElementGroupPainter>> out{
        std::static_pointer_cast<ElementGroupPainter>(shared_from_this())};
    for (const auto& child : children_) {
        const auto groups = child->getGroupPainterList();
        out.insert(out.end(), groups.begin(), groups.end());
    }
    return out;
}

void ElementGroupPainter::translateElement(const Matrix4& matrix) {
    // Opened before the group's own change and closed after the last child's, so the notices of
    // the whole step fall within one batch.
    CanvasRefreshBatch batch;
    ElementPainter::translateElement(matrix);
    changeEach(children_, pictureCache(), [&](ElementPainter& child) { child.translateElement(matrix); });
}

void ElementGroupPainter::rotateElement(const Matrix4& matrix, bool absolute) {
    CanvasRefreshBatch batch;
    ElementPainter::rotateElement(matrix, absolute);
    changeEach(children_, pictureCache(),
               [&](ElementPainter& child) { child.rotateElement(matrix, absolute); });
}

void ElementGroupPainter::scaleElement(std::optional<QPointF> anchor, double sx, double sy) {
    CanvasRefreshBatch batch;
    const Matrix4 m = scaleOwnProperty(anchor, sx, sy);
    // The children do not get scaleElement, whose base version ignores the anchor; one shared
    // matrix keeps their places relative to each other.
    changeEach(children_, pictureCache(), [&](ElementPainter& child) { child.scaleElementWithCenter(m); });
}

Matrix4 ElementGroupPainter::scaleOwnProperty(std::optional<QPointF> anchor, double sx, double sy) {
    // Worked out before the property changes, since angle and pivot must be those from before the
    // scale.
    const Matrix4 m = ownScaleMatrix(paintProperty(), anchor, sx, sy);
    if (const auto& property = paintProperty()) {
        PaintProperty copy = *property;
        copy.applyScale(sx, sy);
        setPaintProperty(copy);
    }
    return m;
}

Matrix4 ElementGroupPainter::ownScaleMatrix(const std::optional<PaintProperty>& property,
                                            std::optional<QPointF> anchor, double sx, double sy) {
    const double angle = property ? property->angle : 0;
    const QPointF pivot = anchor.value_or(property ? property->anchor() : QPointF());
    Matrix4 m;
    // An exact test: any other angle takes the general branch below, which also holds for tiny
    // angles.
    if (std::fmod(angle, 2 * std::numbers::pi) == 0) {
        m = createScaleMatrix(sx, sy, pivot);
    } else {
        // Scale along the group's own rotated axes about the anchor.
        const Matrix4 r = Matrix4::rotationZ(angle);
        // The pivot as seen in the unrotated frame, so that it stays fixed. At a quarter turn the
        // pivot (0, 10) becomes (10, 0) here and is turned back to (0, 10) afterwards; sx = 2 then
        // doubles the extent along the scene's vertical.
        const QPointF p = r.inverted().map(pivot);
        m = r * createScaleMatrix(sx, sy, p) * r.inverted();
    }
    return m;
}

void ElementGroupPainter::scaleElementWithCenter(const Matrix4& matrix) {
    CanvasRefreshBatch batch;
    ElementPainter::scaleElementWithCenter(matrix);
    changeEach(children_, pictureCache(),
               [&](ElementPainter& child) { child.scaleElementWithCenter(matrix); });
}

ElementPtr ElementGroupPainter::copyElement(const std::shared_ptr<ElementGroupPainter>& parent,
                                            const ElementPtr& templ) {
    // A template that is not a group is passed over for a new one, as the static cast needs a
    // group. A subclass's newOfSameKind must return a group for the same reason.
    auto copy = std::static_pointer_cast<ElementGroupPainter>(ElementPainter::copyElement(
        parent, templ && std::dynamic_pointer_cast<ElementGroupPainter>(templ) ? templ : newOfSameKind()));
    // Sized in advance, so each copy is written to its own slot and threads never grow the list or
    // share an entry.
    ElementList copies(children_.size());
    // A paste of a large drawing made its copies one by one for half a second on the UI thread, most
    // of it waiting on fresh memory: the pool's threads take part. The originals stay as they are,
    // as the UI thread waits meanwhile.
    if (children_.size() >= kCopyApartFrom && !ElementStateStack::isRestoring() &&
        std::all_of(children_.begin(), children_.end(),
                    [](const ElementPtr& child) { return child && child->copiesOffThread(); })) {
        copyApart(copy, copies);
    } else {
        for (size_t i = 0; i < children_.size(); ++i) copies[i] = children_[i]->copyElement(copy);
    }
    // Only once all copies are in place, since this reads their bounds to replace the property
    // copied above.
    copy->resetChildren(std::move(copies));
    return copy;
}

void ElementGroupPainter::copyApart(const std::shared_ptr<ElementGroupPainter>& copy, ElementList& copies) const {
    // Read once on the calling thread and pinned in each run, so all copies are made with the same
    // ratio.
    const double ratio = DisplayMetrics::devicePixelRatio();
    std::exception_ptr failure;
    std::mutex failed;
    ParallelRuns::each(children_.size(), 512, [&](std::size_t from, std::size_t to) {
        DisplayMetrics::PinnedRatio pinned(ratio);
        // An exception is held inside its run, which ends there while the others go on. The first
        // one is kept and rethrown below, so a list with unfilled slots never reaches
        // resetChildren.
        try {
            for (std::size_t i = from; i < to; ++i) copies[i] = children_[i]->copyElement(copy);
        } catch (...) {
            const std::lock_guard lock(failed);
            if (!failure) failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
}

std::vector<QPainterPath> ElementGroupPainter::elementOutputPathList() const {
    std::vector<QPainterPath> out;
    for (const auto& child : children_) {
        const auto paths = child->elementOutputPathList();
        out.insert(out.end(), paths.begin(), paths.end());
    }
    return out;
}

// Members a and b give "Group[a, b]", an empty group "Group[]".
QString ElementGroupPainter::toString() const {
    QString text = QStringLiteral("Group[");
    for (size_t i = 0; i < children_.size(); ++i) {
        if (i) text += QStringLiteral(", ");
        text += children_[i]->toString();
    }
    return text + QLatin1Char(']');
}

}  // namespace kx

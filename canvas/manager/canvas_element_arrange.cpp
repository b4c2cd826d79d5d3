// Lining up, spacing, sizing and stacking the selected elements; each an undo step.
#include <algorithm>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/element/element_state_stack.h"
#include "canvas/manager/canvas_element_iterable_ex.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_list_ops.h"
#include "canvas/manager/element_select_component.h"

namespace kx {

// Shifts the elements by the distance between their own edge or centre and that of the whole
// selection. With the selection's left at 10 and an element's left at 35, dx is -25. A lone
// element would be compared with itself, so at least two are required.
void CanvasElementManager::alignElement(const std::shared_ptr<ElementSelectComponent>& selection,
                                        CanvasAlignType type) {
    if (!selection || selection->children().size() < 2) return;
    const auto bounds = selection->elementsBounds();
    if (!bounds) return;
    // Copied before the loop, so that moving one element does not shift the target for the next.
    const double l = bounds->left(), t = bounds->top(), r = bounds->right(), b = bounds->bottom();
    const double cx = l + (r - l) / 2, cy = t + (b - t) / 2;
    // The undo entry needs the state from before the first move, so the snapshot precedes the
    // loop.
    const auto before = selection->createStateStack();
    for (const auto& element : selection->children()) {
        const auto eb = element->elementsBounds();
        if (!eb) continue;
        const double ecx = eb->left() + eb->width() / 2, ecy = eb->top() + eb->height() / 2;
        double dx = 0, dy = 0;
        switch (type) {
            case CanvasAlignType::left:
                dx = l - eb->left();
                break;
            case CanvasAlignType::top:
                dy = t - eb->top();
                break;
            case CanvasAlignType::right:
                dx = r - eb->right();
                break;
            case CanvasAlignType::bottom:
                dy = b - eb->bottom();
                break;
            // Both axes are centred, which stacks the elements around one common point.
            case CanvasAlignType::center:
                dx = cx - ecx;
                dy = cy - ecy;
                break;
            case CanvasAlignType::horizontalCenter:
                dx = cx - ecx;
                break;
            case CanvasAlignType::verticalCenter:
                dy = cy - ecy;
                break;
        }
        element->translateElement(Matrix4::translation(dx, dy));
    }
    canvasDelegate_->canvasUndoManager().addUntoStateSince(before, selection);
    updateSelectComponentPaintProperty();
}

// Horizontal and vertical even out the gaps between elements; the other types scale the elements
// to the size of a reference element.
void CanvasElementManager::averageElement(const std::shared_ptr<ElementSelectComponent>& selection,
                                          CanvasAverageType type) {
    if (!selection || selection->children().size() < 2) return;
    const ElementList selected = selection->children();
    const size_t n = selected.size();
    if (type == CanvasAverageType::horizontal || type == CanvasAverageType::vertical) {
        // The two outer elements stay where they are, so with fewer than three there is nothing to
        // move.
        if (n < 3) return;
        const bool byX = type == CanvasAverageType::horizontal;
        const auto before = selection->createStateStack();
        const ElementList sorted = CanvasElementIterableEx::sortElement(selected, byX);
        const auto first = sorted.front()->elementsBounds();
        const auto last = sorted.back()->elementsBounds();
        if (!first || !last) return;
        double total = 0;
        for (size_t i = 1; i + 1 < sorted.size(); ++i) {
            if (auto r = sorted[i]->elementsBounds()) total += byX ? r->width() : r->height();
        }
        const double span = byX ? last->left() - first->right() : last->top() - first->bottom();
        // There is one gap fewer than elements. With the first ending at 100, the last starting at
        // 300 and inner widths of 30 and 50, the gap is (200 - 80) / 3 = 40, and the inner
        // elements start at 140 and 210. If the inner ones need more room than the span, the gap
        // is negative and neighbours overlap by equal amounts.
        const double gap = (span - total) / double(n - 1);
        double cursor = byX ? first->right() : first->bottom();
        for (size_t i = 1; i + 1 < sorted.size(); ++i) {
            const auto r = sorted[i]->elementsBounds();
            if (!r) continue;
            if (byX) {
                sorted[i]->translateElement(Matrix4::translation(cursor + gap - r->left(), 0));
                // r was measured before the move, but a translation keeps the width, so the cursor
                // lands on the element's new right edge.
                cursor += gap + r->width();
            } else {
                sorted[i]->translateElement(Matrix4::translation(0, cursor + gap - r->top()));
                cursor += gap + r->height();
            }
        }
        canvasDelegate_->canvasUndoManager().addUntoStateSince(before, selection);
        updateSelectComponentPaintProperty();
        return;
    }
    // The first element in horizontal order sets the size, also when heights are matched, and is
    // itself left alone.
    const ElementPtr reference = CanvasElementIterableEx::sortElement(selected, true).front();
    const auto ref = reference->elementsBounds();
    if (!ref) return;
    const auto before = selection->createStateStack();
    const bool doWidth = type == CanvasAverageType::width || type == CanvasAverageType::size;
    const bool doHeight = type == CanvasAverageType::height || type == CanvasAverageType::size;
    for (const auto& element : selected) {
        if (element == reference) continue;
        const auto r = element->elementsBounds();
        if (!r) continue;
        // An axis without extent cannot be stretched to any size; it is left as it is.
        const double sx = doWidth && r->width() != 0 ? ref->width() / r->width() : 1;
        // With a reference height of 200, an element of height 50 gets the factor 4; an axis that
        // was not asked for keeps the factor 1.
        const double sy = doHeight && r->height() != 0 ? ref->height() / r->height() : 1;
        element->scaleElement(std::nullopt, sx, sy);
    }
    canvasDelegate_->canvasUndoManager().addUntoStateSince(before, selection);
    updateSelectComponentPaintProperty();
}

void CanvasElementManager::arrangeElement(const std::shared_ptr<ElementSelectComponent>& selection,
                                          CanvasArrangeType type) {
    if (selection) arrangeElementList(selection->children(), type);
}

// Takes the members out and puts them back as one block, so members that were scattered end up
// next to one another. The end of elements_ is the top of the stack.
void CanvasElementManager::arrangeElementList(const ElementList& list, CanvasArrangeType type) {
    // Only top-level members can move in the z-order; others would be duplicated into the list.
    const ElementList members = ElementListOps::heldOnce(elements_, list);
    if (members.empty()) return;
    // The place of the first member stands for the whole block and must be read before the
    // removal.
    const auto i = std::find(elements_.begin(), elements_.end(), members.front()) - elements_.begin();
    const ElementList before = elements_;
    ElementListOps::takeOutFirst(elements_, members);
    // i counts the places before the members left; the list is shorter now.
    const auto length = std::ptrdiff_t(elements_.size());
    std::ptrdiff_t at = 0;
    switch (type) {
        case CanvasArrangeType::up:
            // Moving B up in A B C D: i is 1, the rest is A C D, and inserting at 2 gives A C B D.
            // For D, i + 1 is 4 and is cut to 3, the end.
            at = std::min(i + 1, length);
            break;
        case CanvasArrangeType::down:
            // Moving C down in A B C D inserts at 1 and gives A C B D; A would get -1, which is
            // raised to 0.
            at = std::clamp<std::ptrdiff_t>(i - 1, 0, length);
            break;
        case CanvasArrangeType::top:
            at = length;
            break;
        case CanvasArrangeType::bottom:
            at = 0;
            break;
    }
    elements_.insert(elements_.begin() + at, members.begin(), members.end());
    dispatchListChanged(before, elements_, members, UndoType::normal);
    // Undo and redo restore complete copies of the list instead of reversing the move. They tell
    // the listeners the old and new list in opposite order, and they capture this, so they may run
    // only while the manager exists.
    const ElementList after = elements_;
    canvasDelegate_->canvasUndoManager().add(UndoActionItem(
        [this, before, after, members] {
            elements_ = before;
            dispatchListChanged(after, elements_, members, UndoType::undo);
        },
        [this, before, after, members] {
            elements_ = after;
            dispatchListChanged(before, elements_, members, UndoType::redo);
        }));
}

bool CanvasElementManager::canArrangeElement(const ElementPtr& target, CanvasArrangeType type) {
    if (!target) return false;
    ElementPtr tested = target;
    if (target == elementSelectComponent()) {
        if (!isSelectedElement()) return false;
        // The first selected element answers for the whole selection, in line with
        // arrangeElementList, which also places the block by one member.
        tested = elementSelectComponent()->children().front();
    }
    const auto it = std::find(elements_.begin(), elements_.end(), tested);
    // An element that is not in the top-level list gets -1 and fails both tests below, so it can
    // be moved in no direction.
    const auto i = it == elements_.end() ? -1 : std::ptrdiff_t(it - elements_.begin());
    if (type == CanvasArrangeType::up || type == CanvasArrangeType::top) {
        return i >= 0 && i < std::ptrdiff_t(elements_.size()) - 1;
    }
    return i > 0;
}

}  // namespace kx

/*
 * Helpers over lists of canvas elements that build and return a new list, leaving the one they are
 * given as it was.
 */
#include "canvas/manager/canvas_element_iterable_ex.h"

#include <algorithm>

namespace kx {

namespace CanvasElementIterableEx {

// A single element is expected to list itself here, so loose elements and groups go through the
// same call.
ElementList getAllSingleElement(const ElementList& elements) {
    ElementList out;
    for (const auto& element : elements) {
        const ElementList leaves = element->getSingleElementList();
        out.insert(out.end(), leaves.begin(), leaves.end());
    }
    return out;
}

ElementList sortElement(const ElementList& elements, bool byX) {
    ElementList out = elements;
    // The other edge breaks ties: by x, corners (10, 5) and (10, 2) sort as (10, 2), (10, 5).
    const auto key = [byX](const ElementPtr& e) {
        const QRectF b = e->elementsBounds().value_or(QRectF());
        return byX ? std::pair(b.left(), b.top()) : std::pair(b.top(), b.left());
    };
    // Stable, so elements with the same corner keep their list order.
    std::stable_sort(out.begin(), out.end(),
                     [&](const ElementPtr& a, const ElementPtr& b) { return key(a) < key(b); });
    return out;
}

ElementList shownElements(const ElementList& elements) {
    ElementList out;
    std::copy_if(elements.begin(), elements.end(), std::back_inserter(out),
                 [](const ElementPtr& e) { return e->isShownOnCanvas(); });
    return out;
}

}  // namespace CanvasElementIterableEx

}  // namespace kx

/*
 * Finds the saved records behind canvas painters. The pointers lead into the elements themselves,
 * so they hold only while the element lives and keeps its record.
 */
#include "project/element/kx_element_ex.h"

#include "canvas/element/element_group_painter.h"
#include "foundation/util/kind_cast.h"
#include "project/element/kx_element_mixin.h"

namespace kx::KXElementEx {

ElementBean* elementBean(ElementPainter* painter) {
    auto* bound = kindCast<KXElementMixin>(painter);
    return bound ? bound->elementBean() : nullptr;
}

std::vector<ElementBean*> elementBeanList(ElementPainter* painter) {
    std::vector<ElementBean*> list;
    // Depth first: group(A, group(B, C)) gives A, B, C. Unbound children add nothing, nor does a
    // group itself.
    if (auto* group = dynamic_cast<ElementGroupPainter*>(painter)) {
        for (const auto& child : group->children()) {
            const auto childList = elementBeanList(child.get());
            list.insert(list.end(), childList.begin(), childList.end());
        }
    } else if (ElementBean* bean = elementBean(painter)) {
        list.push_back(bean);
    }
    return list;
}

}  // namespace kx::KXElementEx

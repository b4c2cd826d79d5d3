#include "canvas/element/element_state_stack.h"

#include "canvas/element/element_group_painter.h"

namespace kx {

void ElementStateStack::save(const ElementPtr& element) {
    if (!element) return;
    properties_.emplace_back(element, element->paintProperty());
    extras_.emplace_back(element, QVariantMap());
    if (auto group = std::dynamic_pointer_cast<ElementGroupPainter>(element)) {
        for (const auto& child : group->children()) save(child);
    }
}

namespace {

thread_local bool restoringBeforeReapply = false;

}  // namespace

void ElementStateStack::restore() {
    for (const auto& [element, property] : properties_) element->setPaintProperty(property);
}

void ElementStateStack::restoreBeforeReapply() {
    struct Marked {
        const bool outer = std::exchange(restoringBeforeReapply, true);
        ~Marked() { restoringBeforeReapply = outer; }
    } marked;
    restore();
}

bool ElementStateStack::isRestoringBeforeReapply() {
    return restoringBeforeReapply;
}

}  // namespace kx

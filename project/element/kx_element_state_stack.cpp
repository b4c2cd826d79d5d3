#include "project/element/kx_element_state_stack.h"

#include "project/element/kx_image_element.h"

namespace kx {

void KXElementStateStack::save(const ElementPtr& element) {
    if (auto* bound = dynamic_cast<KXElementMixin*>(element.get())) {
        const ElementBean* bean = bound->elementBean();
        beans_.emplace_back(element, bean ? std::optional<ElementBean>(bean->copyWithJson()) : std::nullopt);
    }
    ElementStateStack::save(element);
}

void KXElementStateStack::restore() {
    for (const auto& [element, bean] : beans_) {
        auto* bound = dynamic_cast<KXElementMixin*>(element.get());
        if (!bound) continue;
        // A copy, so redoing after a later edit still finds the snapshot as it was taken.
        bound->setElementBean(bean ? std::optional<ElementBean>(bean->copyWithJson()) : std::nullopt);
        bound->parseDataFromBean();
    }
    ElementStateStack::restore();
}

void KXImageElementStateStack::save(const ElementPtr& element) {
    if (auto* image = dynamic_cast<KXImageElement*>(element.get())) {
        pictures_.push_back({element, image->originalImage, image->image});
    }
    KXElementStateStack::save(element);
}

void KXImageElementStateStack::restore() {
    for (const auto& pictures : pictures_) {
        auto* image = static_cast<KXImageElement*>(pictures.element.get());
        image->setPictures(pictures.originalImage, pictures.image);
    }
    KXElementStateStack::restore();
}

}  // namespace kx

#pragma once

#include <QVariantMap>
#include <optional>
#include <utility>
#include <vector>

#include "canvas/element/element_painter.h"

namespace kx {

// The geometry of elements before or after an edit. It keeps the live elements, so restoring acts
// on them; visibility, locks and names are not part of it.
class ElementStateStack {
public:
    virtual ~ElementStateStack() = default;

    void saveFrom(const ElementPtr& element) { save(element); }
    // Saves the element and, for a group, every descendant through this (possibly extended) save.
    virtual void save(const ElementPtr& element);
    virtual void restore();
    // Restores for a step that applies its whole change again at once (a control's drag step): the
    // notices go out as usual, but what follows every change of an element (its record) waits for
    // the step's own change, so it follows once a step and not twice.
    void restoreBeforeReapply();
    static bool isRestoringBeforeReapply();

    const std::vector<std::pair<ElementPtr, std::optional<PaintProperty>>>& properties() const {
        return properties_;
    }
    const std::vector<std::pair<ElementPtr, QVariantMap>>& extras() const { return extras_; }

private:
    std::vector<std::pair<ElementPtr, std::optional<PaintProperty>>> properties_;
    std::vector<std::pair<ElementPtr, QVariantMap>> extras_;
};

}  // namespace kx

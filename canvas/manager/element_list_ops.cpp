#include "canvas/manager/element_list_ops.h"

#include <algorithm>

#include "canvas/manager/pointer_table.h"

namespace kx::ElementListOps {

ElementList takeOutFirst(ElementList& list, const ElementList& items) {
    ElementList taken;
    if (list.empty() || items.empty()) return taken;
    // For each element: how many occurrences the list holds, and how many leading ones go.
    struct Count {
        size_t left = 0;
        size_t going = 0;
    };
    // A null is no element: none is taken out, and one in the list stays.
    PointerTable<Count> counts(list.size());
    for (const auto& element : list)
        if (element) ++counts.at(element.get()).left;
    taken.reserve(std::min(items.size(), list.size()));
    for (const auto& item : items) {
        Count* count = item ? counts.find(item.get()) : nullptr;
        if (!count || count->left == 0) continue;
        --count->left;
        ++count->going;
        taken.push_back(item);
    }
    if (taken.empty()) return taken;
    ElementList kept;
    kept.reserve(list.size() - taken.size());
    for (auto& element : list) {
        Count* count = element ? counts.find(element.get()) : nullptr;
        if (count && count->going > 0) {
            --count->going;
            continue;
        }
        kept.push_back(std::move(element));
    }
    list = std::move(kept);
    return taken;
}

ElementList heldOnce(const ElementList& list, const ElementList& items) {
    // True while held and not yet met: a second mention is passed over.
    PointerTable<bool> held(list.size());
    for (const auto& element : list)
        if (element) held.at(element.get()) = true;
    ElementList result;
    result.reserve(std::min(items.size(), list.size()));
    for (const auto& item : items) {
        if (!item) continue;
        bool* waiting = held.find(item.get());
        if (!waiting || !*waiting) continue;
        *waiting = false;
        result.push_back(item);
    }
    return result;
}

}  // namespace kx::ElementListOps

#include "canvas/manager/element_list_ops.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace kx::ElementListOps {

ElementList takeOutFirst(ElementList& list, const ElementList& items) {
    ElementList taken;
    if (list.empty() || items.empty()) return taken;
    std::unordered_map<const ElementPainter*, size_t> left;
    left.reserve(list.size());
    for (const auto& element : list) ++left[element.get()];
    // How many leading occurrences of each element go.
    std::unordered_map<const ElementPainter*, size_t> going;
    taken.reserve(std::min(items.size(), list.size()));
    for (const auto& item : items) {
        const auto it = left.find(item.get());
        if (it == left.end() || it->second == 0) continue;
        --it->second;
        ++going[item.get()];
        taken.push_back(item);
    }
    if (taken.empty()) return taken;
    ElementList kept;
    kept.reserve(list.size() - taken.size());
    for (auto& element : list) {
        const auto it = going.find(element.get());
        if (it != going.end() && it->second > 0) {
            --it->second;
            continue;
        }
        kept.push_back(std::move(element));
    }
    list = std::move(kept);
    return taken;
}

ElementList heldOnce(const ElementList& list, const ElementList& items) {
    std::unordered_set<const ElementPainter*> held;
    held.reserve(list.size());
    for (const auto& element : list) held.insert(element.get());
    ElementList result;
    result.reserve(std::min(items.size(), list.size()));
    for (const auto& item : items) {
        // Erased once met, so a second mention is passed over.
        if (item && held.erase(item.get())) result.push_back(item);
    }
    return result;
}

}  // namespace kx::ElementListOps

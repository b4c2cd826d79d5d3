#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace kx {

// A stack over a growable list; popping an empty stack is not an error.
template <class T>
class StackList {
public:
    void push(T value) { list.push_back(std::move(value)); }

    std::optional<T> popOrNull() {
        if (list.empty()) return std::nullopt;
        T last = std::move(list.back());
        list.pop_back();
        return last;
    }

    bool isEmpty() const { return list.empty(); }
    std::size_t size() const { return list.size(); }

    std::vector<T> list;
};

}  // namespace kx

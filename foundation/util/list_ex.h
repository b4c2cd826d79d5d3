#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <optional>
#include <vector>

namespace kx {

namespace ListEx {

// For each given item the list holds, removes its first equal entry; answers the removed items in
// the order given.
template <class List, class Items>
List removeAll(List& list, const Items& items) {
    List removed;
    for (const auto& item : items) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it != list.end()) {
            removed.push_back(*it);
            list.erase(it);
        }
    }
    return removed;
}

template <class List, class Items>
void reset(List& list, const Items& items) {
    list.clear();
    for (const auto& item : items) list.push_back(item);
}

template <class List>
auto removeLastIfNotEmpty(List& list) -> std::optional<typename List::value_type> {
    if (list.empty()) return std::nullopt;
    auto last = list.back();
    list.pop_back();
    return last;
}

}  // namespace ListEx

namespace IterableEx {

template <class Iterable>
auto clone(const Iterable& items) {
    return std::vector<typename Iterable::value_type>(items.begin(), items.end());
}

template <class Iterable, class F>
auto mapToList(const Iterable& items, F&& f) {
    std::vector<std::decay_t<decltype(f(*items.begin()))>> out;
    out.reserve(std::size(items));
    for (const auto& item : items) out.push_back(f(item));
    return out;
}

// The present values of a list of optionals.
template <class T>
std::vector<T> filterNull(const std::vector<std::optional<T>>& items) {
    std::vector<T> out;
    for (const auto& item : items) {
        if (item) out.push_back(*item);
    }
    return out;
}

}  // namespace IterableEx

// The values up to the first absent one.
template <class T>
std::vector<T> listOf(std::initializer_list<std::optional<T>> values) {
    std::vector<T> out;
    for (const auto& value : values) {
        if (!value) break;
        out.push_back(*value);
    }
    return out;
}

template <class T>
std::vector<T> ofList(const T& value) {
    return {value};
}

namespace ListIntEx {

template <class Ints>
QByteArray bytes(const Ints& ints) {
    QByteArray out;
    out.reserve(qsizetype(std::size(ints)));
    for (auto v : ints) out.append(char(static_cast<unsigned char>(v)));
    return out;
}

// UTF-8 with malformed sequences replaced.
inline QString decode(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

}  // namespace ListIntEx

}  // namespace kx

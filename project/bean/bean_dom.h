#pragma once

// The record readers' side of the fast decoder (simdjson's tree): only the records' .cpp files and the
// project text reader include it, so the headers of the records stay light.
//
// The fast readers take a record only when the general reader would take it to the same value; for
// anything else they refuse (DomRefused) and the caller reads the text again with the general
// decoder, which gives the error, worded as it always was, or in a rare case the value (an integer
// too long for 64 bits, which it reads as a double). So every field reads alike through both.

#include <simdjson.h>

#include <QList>
#include <array>
#include <bitset>
#include <cstddef>
#include <string_view>
#include <unordered_map>

#include "project/bean/bean_field.h"

namespace kx::BeanField {

struct DomValue {
    simdjson::dom::element element;
};

// Thrown by a fast reader for a value it does not take; never leaves the project text reader.
struct DomRefused {};

// A text field's value, made from its bytes in the tree as the readers make it.
QString domTextOf(std::string_view bytes);

// The keys of one record kind, in table order, with an index for those out of order.
class DomKeys {
public:
    static constexpr std::size_t kMaxKeys = 128;

    template <std::size_t N>
    explicit DomKeys(const std::array<const char*, N>& keys) : keys_(keys.begin(), keys.end()) {
        static_assert(N <= kMaxKeys);
        for (std::size_t i = 0; i < N; ++i) index_.try_emplace(std::string_view(keys[i]), i);
    }
    std::size_t size() const { return keys_.size(); }
    std::string_view key(std::size_t at) const { return keys_[at]; }
    // The table position of `key`, or size() for a key the record does not know.
    std::size_t find(std::string_view key) const {
        const auto found = index_.find(key);
        return found == index_.end() ? keys_.size() : found->second;
    }

private:
    std::vector<std::string_view> keys_;
    std::unordered_map<std::string_view, std::size_t> index_;
};

// One record object's values by table position, its fields taken in table order (the order the
// readers generated from the table ask for them). Files are written in that order, so each key is
// tried against the next one first. A repeated key keeps its last value, as the general decoder does.
class DomRecord {
public:
    // Refuses anything but an object.
    DomRecord(const DomValue& value, const DomKeys& keys);

    // The value of the next field, which must be `key`; nullptr when absent.
    const simdjson::dom::element* find(const char* key);

private:
    const DomKeys& keys_;
    std::array<simdjson::dom::element, DomKeys::kMaxKeys> values_;
    std::bitset<DomKeys::kMaxKeys> present_;
    std::size_t next_ = 0;
};

template <class Bean>
typename OptBeanList<Bean>::Type OptBeanList<Bean>::read(DomRecord& record, const char* key) {
    const simdjson::dom::element* value = record.find(key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    simdjson::dom::array items;
    if (value->get_array().get(items) != simdjson::SUCCESS) throw DomRefused();
    QList<Bean> list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (simdjson::dom::element item : items) list.append(Bean::fromDom(DomValue{item}));
    return list;
}

}  // namespace kx::BeanField

#define KX_BEAN_FIELD_KEY(kind, member, key, init) key,

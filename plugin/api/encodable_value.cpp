/*
 * Compares values so they can be tested for equality and used as map keys. Both operators look at
 * the index of the held alternative first and visit the value once the indices match, so the typed
 * get on the other side cannot throw. Lists and maps recurse, since their elements come back
 * through these same operators.
 */
#include "plugin/api/encodable_value.h"

#include <algorithm>

namespace kx {

EncodableValue::EncodableValue(const EncodableValue& other) = default;
EncodableValue::EncodableValue(EncodableValue&& other) noexcept = default;
EncodableValue& EncodableValue::operator=(const EncodableValue& other) = default;
EncodableValue& EncodableValue::operator=(EncodableValue&& other) noexcept = default;
EncodableValue::~EncodableValue() = default;

bool operator==(const EncodableValue& a, const EncodableValue& b) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return true;
            } else {
                // For a list or map this is the container's own equality, which calls this
                // operator for the elements.
                return left == b.get<T>();
            }
        },
        a.variant());
}

bool operator<(const EncodableValue& a, const EncodableValue& b) {
    // An int32_t 5 sorts before an int64_t 5, and the two are unequal, because their indices are 2
    // and 3.
    if (a.index() != b.index()) return a.index() < b.index();
    return std::visit(
        [&b](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            const auto& right = b.get<T>();
            if constexpr (std::is_same_v<T, std::monostate>) {
                return false;
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                                    [](const auto& x, const auto& y) {
                                                        // Keys decide first and values break a tie: {1: 9}
                                                        // sorts before {2: 0}, and {1: 2} before {1: 3}.
                                                        if (x.first < y.first) return true;
                                                        if (y.first < x.first) return false;
                                                        return x.second < y.second;
                                                    });
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
            } else {
                return left < right;
            }
        },
        a.variant());
}

}  // namespace kx

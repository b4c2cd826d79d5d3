#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kx {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

// One value the standard method codec can carry. The alternative held is the kind on the wire, so a
// 32-bit integer stays 32-bit through a round trip. The variant is a member rather than a base: the
// standard library's three-way comparison of a variant that contains itself does not compile.
class EncodableValue {
public:
    using Variant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                 std::vector<uint8_t>, EncodableList, EncodableMap>;

    EncodableValue() = default;
    // Out of line: GCC 12 warns falsely about uninitialised alternatives when a variant move is inlined.
    EncodableValue(const EncodableValue& other);
    EncodableValue(EncodableValue&& other) noexcept;
    EncodableValue& operator=(const EncodableValue& other);
    EncodableValue& operator=(EncodableValue&& other) noexcept;
    ~EncodableValue();
    // Without this a string literal could pick the bool alternative.
    EncodableValue(const char* text) : m_value(std::string(text)) {}
    template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, EncodableValue> &&
                                                      std::is_constructible_v<Variant, T&&>>>
    EncodableValue(T&& value) : m_value(std::forward<T>(value)) {}

    const Variant& variant() const { return m_value; }
    size_t index() const { return m_value.index(); }
    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(m_value);
    }
    template <typename T>
    const T& get() const {
        return std::get<T>(m_value);
    }

    friend bool operator==(const EncodableValue& a, const EncodableValue& b);
    // Orders by kind first, then by value, so any values can key a map.
    friend bool operator<(const EncodableValue& a, const EncodableValue& b);

private:
    Variant m_value;
};

}  // namespace kx

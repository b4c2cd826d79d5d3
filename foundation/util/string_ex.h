#pragma once

#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "foundation/log/l.h"
#include "foundation/util/qt_json.h"

namespace kx {

// True for an empty text, an empty container, an absent optional or a null pointer; false for
// everything else, including 0, false and " ".
template <class T>
bool isNullOrEmpty(const T& value) {
    if constexpr (std::is_same_v<T, std::nullptr_t>) {
        return true;
    } else if constexpr (std::is_pointer_v<T>) {
        return value == nullptr;
    } else if constexpr (requires {
                             value.has_value();
                             *value;
                         }) {
        return !value.has_value() || isNullOrEmpty(*value);
    } else if constexpr (requires {
                             value.is_null();
                             value.empty();
                         }) {
        return value.is_null() ||
               ((value.is_array() || value.is_object() || value.is_string()) &&
                (value.is_string() ? value.template get<std::string>().empty() : value.empty()));
    } else if constexpr (requires { value.isEmpty(); }) {
        return value.isEmpty();
    } else if constexpr (requires { value.empty(); }) {
        return value.empty();
    } else {
        return false;
    }
}
template <class T>
bool isNil(const T& value) {
    return isNullOrEmpty(value);
}

namespace StringEx {

// The text parsed as a URL; nothing when it is not one. With a scheme, a text without one is
// parsed as scheme + "://" + text.
std::optional<QUrl> toUri(const QString& text, const QString& scheme = {});
// Asset key: keys already under "packages/" stay; otherwise the package part ("packages/<name>/")
// and the prefix (with a "/" between it and the key) are put in front.
QString ensurePackagePrefix(const QString& key, const QString& package = {}, const QString& prefix = {});
// Equal to the pattern, or containing a match of it read as a regular expression; false for an
// invalid expression.
bool have(const QString& text, const QString& pattern);
QRegularExpression toRegex(const QString& text);
// Throws std::invalid_argument for a text that is no integer. Without a radix "0x" selects hex.
qint64 toInt(const QString& text, std::optional<int> radix = std::nullopt);
std::optional<qint64> toIntOrNull(const QString& text, std::optional<int> radix = std::nullopt);
QString connect(const QString& text, const std::optional<QString>& other);

// Throws nlohmann::json::parse_error on bad input; a top-level scalar is valid JSON.
nlohmann::json fromJson(const QString& text);
template <class T>
std::vector<T> fromJsonList(const QString& text) {
    return fromJson(text).get<std::vector<T>>();
}
// The decoded value when it is a list or a map; nothing otherwise.
std::optional<nlohmann::json> fromJsonIterable(const QString& text);
template <class F>
auto fromJsonBean(const QString& text, F&& convert) {
    return convert(fromJson(text));
}
template <class F>
auto fromJsonBeanList(const QString& text, F&& convert) {
    const nlohmann::json list = fromJson(text);
    std::vector<std::decay_t<decltype(convert(list))>> out;
    for (const auto& item : list) out.push_back(convert(item));
    return out;
}

}  // namespace StringEx

namespace DynamicEx {
template <class T>
nlohmann::json fromJson(const T& value) {
    return StringEx::fromJson(toLogMessage(value).text);
}
}  // namespace DynamicEx

namespace ObjectEx {
// Two blanks of indent by default; no indent gives compact JSON.
QString toJsonString(const nlohmann::json& value, std::optional<int> indent = 2);
template <class T>
QString toRuntimeString(const T& value) {
    const LogMessage message = toLogMessage(value);
    return QLatin1Char('[') + message.typeName + QLatin1Char(']') + message.text;
}
template <class T>
std::weak_ptr<T> toWeakRef(const std::shared_ptr<T>& value) {
    return value;
}
}  // namespace ObjectEx

template <class T, class F>
auto let(T&& value, F&& f) {
    return std::invoke(std::forward<F>(f), std::forward<T>(value));
}

}  // namespace kx

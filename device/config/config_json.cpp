/*
 * Implements the typed reads on top of one lookup, find, which folds absent and null into a null
 * pointer. Each reader returns none for that pointer, checks the JSON type next and converts last.
 * A mismatch goes through wrongType, which throws with the key in its message.
 */
#include "device/config/config_json.h"

#include <nlohmann/json.hpp>

#include "device/config/device_config_exception.h"

namespace kx::ConfigJson {

namespace {

const Json* find(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Never returns, so the readers can convert the value right after their check without an else
// branch.
[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw DeviceConfigException(
        QStringLiteral("\"%1\" is not %2").arg(QString::fromUtf8(key), QString::fromUtf8(expected)));
}

QString toQString(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

}  // namespace

std::optional<QString> text(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) wrongType(key, "a text");
    return toQString(*value);
}

std::optional<int> integer(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value) return std::nullopt;
    // A number written as 5.0 is a floating-point value in JSON for Modern C++ and is refused
    // here.
    if (!value->is_number_integer()) wrongType(key, "an integer");
    // Read wide first so that 3000000000 is rejected by the range check instead of being cut down
    // to an int.
    const auto wide = value->get<long long>();
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
        wrongType(key, "an integer in range");
    }
    return int(wide);
}

std::optional<double> number(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value) return std::nullopt;
    // Integers pass too, so 4 reads as 4.0.
    if (!value->is_number()) wrongType(key, "a number");
    return value->get<double>();
}

std::optional<bool> boolean(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) wrongType(key, "a bool");
    return value->get<bool>();
}

std::optional<QStringList> textList(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) wrongType(key, "a list of texts");
    QStringList list;
    for (const Json& item : *value) {
        // Null is accepted in place of the whole list but not as an element of it.
        if (!item.is_string()) wrongType(key, "a list of texts");
        list << toQString(item);
    }
    return list;
}

std::optional<std::vector<const Json*>> objectList(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) wrongType(key, "a list of objects");
    std::vector<const Json*> list;
    for (const Json& item : *value) {
        if (!item.is_object()) wrongType(key, "a list of objects");
        // These pointers refer into the caller's JSON, so they are valid only while that object
        // exists unchanged.
        list.push_back(&item);
    }
    return list;
}

void requireObject(const Json& value, const char* what) {
    if (!value.is_object()) wrongType(what, "an object");
}

void putText(Json& object, const char* key, const std::optional<QString>& value) {
    // None leaves the key out instead of writing null; either form reads back as none.
    if (value) object[key] = value->toStdString();
}

}  // namespace kx::ConfigJson

#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

// Typed reads of the configuration's JSON values. A null or absent value reads as none; any other
// value of the wrong type throws DeviceConfigException with the key's name, so a broken file is
// reported where it is broken instead of quietly losing a setting.
namespace kx::ConfigJson {

using Json = nlohmann::ordered_json;

std::optional<QString> text(const Json& object, const char* key);
std::optional<int> integer(const Json& object, const char* key);
std::optional<double> number(const Json& object, const char* key);
std::optional<bool> boolean(const Json& object, const char* key);
std::optional<QStringList> textList(const Json& object, const char* key);
// Every element of an array of objects, each checked to be an object.
std::optional<std::vector<const Json*>> objectList(const Json& object, const char* key);
// Throws unless the value is a JSON object.
void requireObject(const Json& value, const char* what);

void putText(Json& object, const char* key, const std::optional<QString>& value);

}  // namespace kx::ConfigJson

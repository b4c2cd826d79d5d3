/*
 * Turns the service's JSON answer into plain structures and rejects it as a whole when a field has
 * the wrong form. Small readers fetch one key each, check its type and throw DovFormatException
 * through a shared helper that names the key. Required fields must be there with the right type;
 * optional texts may be absent or null. The beans are filled locally and returned at the end, so a
 * caller gets no half-read result.
 */
#include "device/net/dov_version_bean.h"

#include <nlohmann/json.hpp>

namespace kx {

namespace {

// Does not return, which lets the readers use a value right after their check.
[[noreturn]] void wrong(const char* key, const char* expected) {
    throw DovFormatException(
        QStringLiteral("\"%1\" is not %2").arg(QString::fromUtf8(key), QString::fromUtf8(expected)));
}

// The reference points into the given object and is valid as long as that is. A null value counts
// as present here and fails the caller's type check.
const nlohmann::json& required(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) wrong(key, "present");
    return *it;
}

int requiredInt(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = required(object, key);
    if (!value.is_number_integer()) wrong(key, "an integer");
    // Read wide first so that 2147483648 is refused instead of wrapping to a negative int.
    const auto wide = value.get<long long>();
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        wrong(key, "an integer in range");
    return int(wide);
}

bool requiredBool(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = required(object, key);
    if (!value.is_boolean()) wrong(key, "a bool");
    return value.get<bool>();
}

std::optional<QString> optionalText(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    // A missing key and an explicit null both give none; another type, such as a number, is an
    // error.
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) wrong(key, "a text");
    return QString::fromStdString(it->get<std::string>());
}

void requireObject(const nlohmann::json& value, const char* what) {
    if (!value.is_object()) wrong(what, "an object");
}

}  // namespace

ListVer ListVer::fromJson(const nlohmann::json& json) {
    requireObject(json, "applist");
    ListVer bean;
    bean.pkgid = requiredInt(json, "pkgid");
    bean.isPublish = requiredBool(json, "isPublish");
    bean.pkgtype = requiredInt(json, "pkgtype");
    bean.pkgversion = requiredInt(json, "pkgversion");
    bean.pkgsize = requiredInt(json, "pkgsize");
    bean.storeFileName = optionalText(json, "storeFileName");
    bean.pkgname = optionalText(json, "pkgname");
    bean.pkgurl = optionalText(json, "pkgurl");
    bean.pkgmd5 = optionalText(json, "pkgmd5");
    bean.pkgcndesc = optionalText(json, "pkgcndesc");
    return bean;
}

DovVersionBean DovVersionBean::fromJson(const nlohmann::json& json) {
    requireObject(json, "response");
    DovVersionBean bean;
    const nlohmann::json& flag = required(json, "deleteFlag");
    // Stays false unless a text converts, so the number 0 and the text "x" are both refused, while
    // the text "0" gives 0.
    bool ok = false;
    if (flag.is_string()) bean.deleteFlag = QString::fromStdString(flag.get<std::string>()).toInt(&ok);
    if (!ok) wrong("deleteFlag", "a text holding an integer");
    bean.msg = optionalText(json, "msg");
    // Checked for presence and type, but its value is not kept.
    requiredInt(json, "code");
    bean.deviceNo = optionalText(json, "deviceNo");
    const auto list = json.find("applist");
    // A missing or null list leaves applist empty, which is a valid answer.
    if (list != json.end() && !list->is_null()) {
        if (!list->is_array()) wrong("applist", "a list");
        // One malformed entry throws and discards the whole response. The order of the list is
        // kept.
        for (const nlohmann::json& item : *list) bean.applist.append(ListVer::fromJson(item));
    }
    return bean;
}

}  // namespace kx

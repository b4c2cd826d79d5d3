#include "project/bean/bean_json.h"

namespace kx::BeanJson {

Json parse(const QByteArray& utf8, const char* record) {
    try {
        return Json::parse(utf8.begin(), utf8.end());
    } catch (const Json::parse_error& error) {
        throw BeanJsonError(BeanJsonError::Reason::Malformed, record, "",
                            std::string("not valid JSON: ") + error.what());
    }
}

Json parse(const QString& text, const char* record) {
    return parse(text.toUtf8(), record);
}

QByteArray toJsonBytes(const Json& json) {
    const std::string text = json.dump(2);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString toJsonString(const Json& json) {
    return QString::fromUtf8(toJsonBytes(json));
}

}  // namespace kx::BeanJson

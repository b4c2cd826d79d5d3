/*
 * Converts materials to and from JSON and makes the built-in records. A key that is absent, null
 * or of the wrong kind reads as none, and none is written as null, so it survives a round trip.
 */
#include "app/materials_bean.h"

#include <QJsonValue>

namespace kx {

namespace {
std::optional<int> readInt(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    // Whole numbers answer isDouble() too. A number that is no whole int makes toInt() return 0,
    // so 1.5 reads as 0 and not as none.
    if (!value.isDouble()) return std::nullopt;
    return value.toInt();
}

std::optional<QString> readString(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

template <class T>
QJsonValue orNull(const std::optional<T>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
}  // namespace

MaterialsBean MaterialsBean::fromJson(const QJsonObject& json) {
    MaterialsBean bean;
    bean.id = readInt(json, "id");
    bean.type = readInt(json, "type");
    bean.englishName = readString(json, "englishName");
    bean.sourcePath = readString(json, "sourcePath");
    return bean;
}

QJsonObject MaterialsBean::toJson() const {
    return QJsonObject{{QStringLiteral("id"), orNull(id)},
                       {QStringLiteral("type"), orNull(type)},
                       {QStringLiteral("englishName"), orNull(englishName)},
                       {QStringLiteral("sourcePath"), orNull(sourcePath)}};
}

QList<QJsonObject> builtInMaterialRecords() {
    QList<QJsonObject> records;
    for (int id = 1; id <= 20; ++id) {
        const bool png = id <= 10;
        // Both halves count from 0 to 9: id 10 gives 9 and id 11 starts again at 0. Names
        // therefore repeat, as ids 1 and 11 are both "download10"; only the id and the path are
        // unique.
        const int digit = png ? id - 1 : id - 11;
        const QString path = png ? QStringLiteral("assets/png/preload/download_1_%1.png").arg(digit)
                                 : QStringLiteral("assets/svg/preload/download_1_%1.svg").arg(digit);
        records.append(QJsonObject{{QStringLiteral("id"), id},
                                   {QStringLiteral("type"), png ? 1 : 2},
                                   {QStringLiteral("englishName"), QStringLiteral("download1%1").arg(digit)},
                                   {QStringLiteral("sourcePath"), path}});
    }
    return records;
}

}  // namespace kx

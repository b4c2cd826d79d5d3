/*
 * Turns a project record into JSON and back, with one field list driving both readers and the
 * writer. The laser layers sit in the record as JSON text, so the list accessors decode or encode
 * that text on each call, and a new project stores its default layers through the same setter.
 */
#include "project/bean/project_bean.h"

#include "foundation/build_info.h"
#include "foundation/log/l.h"
#include "project/bean/bean_dom.h"
#include "project/bean/bean_field_io.h"
#include "project/bean/bean_json.h"
#include "project/bean/element_bean.h"

namespace kx {

ProjectBean ProjectBean::fromJson(const Json& json) {
    BeanField::requireObject(json, kRecordName);
    BeanField::ObjectReader reader(json, kRecordName);
    ProjectBean bean;
    KX_PROJECT_BEAN_FIELDS(KX_BEAN_FIELD_READ)
    return bean;
}

ProjectBean ProjectBean::fromDom(const BeanField::DomValue& value, bool withRecordsText) {
    static const BeanField::DomKeys keys(std::array{KX_PROJECT_BEAN_FIELDS(KX_BEAN_FIELD_KEY)});
    BeanField::DomRecord reader(value, keys);
    ProjectBean bean;
    // True means the field is skipped, which happens only for the records' text when the caller
    // did not ask for it.
    const auto recordsOnly = [&](const char* key) {
        if (withRecordsText || std::string_view(key) != ElementBean::kProjectListKey) return false;
        const simdjson::dom::element* records = reader.find(key);
        // Skipping the copy must not accept what a full read refuses: a missing key, null or a
        // string passes, while a number throws.
        if (records && !records->is_null() && !records->is_string()) throw BeanField::DomRefused();
        return true;
    };
#define KX_PROJECT_BEAN_DOM_READ(kind, member, key, init) \
    if (!recordsOnly(key)) KX_BEAN_FIELD_READ(kind, member, key, init)
    KX_PROJECT_BEAN_FIELDS(KX_PROJECT_BEAN_DOM_READ)
#undef KX_PROJECT_BEAN_DOM_READ
    return bean;
}

Json ProjectBean::toJson() const {
    Json json = Json::object();
    KX_PROJECT_BEAN_FIELDS(KX_BEAN_FIELD_WRITE)
    return json;
}

QString ProjectBean::platformText() {
    // Every platform has always written this prefix; readers of the files expect it.
    return QStringLiteral("iOS ") + appVersionName() + QLatin1Char(' ') + appBuildNumber();
}

ProjectBean ProjectBean::createNew(qint64 nowMs) {
    ProjectBean bean;
    bean.version = 2;
    bean.createTime = nowMs;
    bean.updateTime = nowMs;
    bean.platform = platformText();
    const QList<LaserOptionsBean> layers = LaserOptionsBean::defaultLayerList();
    bean.setLaserOptionsList(layers);
    L::i(QStringLiteral("createProjectBean new count:") + QString::number(layers.size()));
    return bean;
}

std::optional<QList<LaserOptionsBean>> ProjectBean::laserOptionsList() const {
    if (!laserOptions) return std::nullopt;
    return BeanJson::listFromJsonText<LaserOptionsBean>(*laserOptions);
}

void ProjectBean::setLaserOptionsList(const std::optional<QList<LaserOptionsBean>>& list) {
    // No list clears the field, whereas an empty list is still stored as text, so the two stay
    // distinct.
    if (!list) {
        laserOptions.reset();
        return;
    }
    laserOptions = BeanJson::listToJsonText(*list);
}

std::optional<LaserOptionsBean> ProjectBean::getLaserOptions(const QString& layerId) const {
    const auto list = laserOptionsList();
    if (!list) return std::nullopt;
    for (const LaserOptionsBean& bean : *list) {
        // A layer without an id never matches, even for an empty layerId, because an optional
        // without a value equals no string.
        if (bean.layerId == layerId) return bean;
    }
    return std::nullopt;
}

}  // namespace kx

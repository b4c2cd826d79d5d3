/*
 * Picks the text of the device settings and turns it into a DeviceSettingBean. The stored switches
 * decide the file name and whether the cache folder is looked at; whichever text wins goes through
 * the same decode step, so both sources meet the same checks. Nothing is kept between calls: each
 * one reads and parses again.
 */
#include "device/config/tq_config_helper.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include "device/config/device_config_exception.h"
#include "device/config/tq_device_keys.h"
#include "foundation/util/file_folders.h"
#include "foundation/util/image_ex.h"

namespace kx {

namespace {

QString loadAsset(const QString& name) {
    std::optional<QString> text = loadAssetString(TqConfigHelper::kAssetPrefix + name);
    if (!text) throw DeviceConfigException(QStringLiteral("no asset %1").arg(name));
    return *text;
}

std::optional<QString> readCacheCopy(const QString& name) {
    QFile file(cacheFilePath(name));
    // An empty file still opens, so it counts as a copy and then fails in decode as invalid JSON.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

DeviceSettingBean decode(const QString& text, const QString& name) {
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(text.toStdString());
    } catch (const nlohmann::json::exception& e) {
        throw DeviceConfigException(
            QStringLiteral("%1 is not valid JSON: %2").arg(name, QString::fromUtf8(e.what())));
    }
    // Outside the try block, so the exception naming a wrongly typed key reaches the caller
    // unchanged.
    return DeviceSettingBean::fromJson(json);
}

}  // namespace

DeviceSettingBean TqConfigHelper::readDeviceSettingConfig(std::optional<bool> debug) {
    // An explicit argument wins over the stored switch: false reads the normal file even while the
    // switch is on.
    const bool useDebug = debug.value_or(TqDeviceKeys::useDebugConfig());
    const QString name = useDebug ? kDebugConfigFileName : kConfigFileName;
    if (TqDeviceKeys::closeOnlineConfig()) return decode(loadAsset(name), name);
    // A cache copy that is there but broken is an error of its own, not a reason to fall back.
    std::optional<QString> text = readCacheCopy(name);
    return decode(text ? *text : loadAsset(name), name);
}

DeviceSettingBean deviceSettingBean() {
    return TqConfigHelper::readDeviceSettingConfig();
}

}  // namespace kx

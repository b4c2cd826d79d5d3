#pragma once

#include <QString>
#include <optional>

#include "device/config/device_setting_bean.h"

namespace kx {

struct TqConfigHelper {
    static inline const QString kConfigFileName = QStringLiteral("tq_setting_config.json");
    static inline const QString kDebugConfigFileName = QStringLiteral("tq_setting_config_debug.json");
    static inline const QString kAssetPrefix = QStringLiteral("packages/kx_device/assets/");

    // The device settings configuration: the copy in the cache folder when there is a readable
    // one (unless the stored switch says to ignore it), else the shipped asset. Without an
    // argument the stored switch chooses the debug twin. Throws DeviceConfigException when the
    // text is not JSON, a key has the wrong type, or the asset is missing.
    static DeviceSettingBean readDeviceSettingConfig(std::optional<bool> debug = std::nullopt);
};

// The configuration as the stored switches choose it.
DeviceSettingBean deviceSettingBean();

}  // namespace kx

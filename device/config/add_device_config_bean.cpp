/*
 * Reads and writes one add-device entry through the ConfigJson helpers, with both directions using
 * the same four keys.
 */
#include "device/config/add_device_config_bean.h"

#include <nlohmann/json.hpp>

#include "device/config/config_json.h"

namespace kx {

AddDeviceConfigBean AddDeviceConfigBean::fromJson(const nlohmann::ordered_json& json) {
    ConfigJson::requireObject(json, "addDeviceList");
    AddDeviceConfigBean bean;
    bean.name = ConfigJson::text(json, "name");
    bean.deviceType = ConfigJson::text(json, "deviceType");
    bean.url = ConfigJson::text(json, "url");
    // An absent or null flag reads as false, and toJson then writes it out explicitly, whereas
    // absent texts stay left out.
    bean.debug = ConfigJson::boolean(json, "debug").value_or(false);
    return bean;
}

nlohmann::ordered_json AddDeviceConfigBean::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    ConfigJson::putText(json, "name", name);
    ConfigJson::putText(json, "deviceType", deviceType);
    ConfigJson::putText(json, "url", url);
    json["debug"] = debug;
    return json;
}

}  // namespace kx

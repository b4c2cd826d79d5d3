/*
 * Converts one BLE service entry between JSON and optional texts. The UUID strings are passed
 * through as they are, with no check of their form.
 */
#include "device/config/ble_service_uuid_bean.h"

#include <nlohmann/json.hpp>

#include "device/config/config_json.h"

namespace kx {

BleServiceUuidBean BleServiceUuidBean::fromJson(const nlohmann::ordered_json& json) {
    // An element of the list has no key of its own, so an error about its shape names the list
    // instead.
    ConfigJson::requireObject(json, "bleServiceUuidList");
    BleServiceUuidBean bean;
    bean.serviceId = ConfigJson::text(json, "serviceId");
    bean.writeId = ConfigJson::text(json, "writeId");
    bean.notifyId = ConfigJson::text(json, "notifyId");
    bean.atWriteId = ConfigJson::text(json, "atWriteId");
    bean.atNotifyId = ConfigJson::text(json, "atNotifyId");
    return bean;
}

nlohmann::ordered_json BleServiceUuidBean::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    ConfigJson::putText(json, "serviceId", serviceId);
    ConfigJson::putText(json, "writeId", writeId);
    ConfigJson::putText(json, "notifyId", notifyId);
    ConfigJson::putText(json, "atWriteId", atWriteId);
    ConfigJson::putText(json, "atNotifyId", atNotifyId);
    return json;
}

}  // namespace kx

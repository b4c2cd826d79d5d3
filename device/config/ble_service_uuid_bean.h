#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kx {

// The 128-bit UUIDs of one BLE service of the engravers and its characteristics.
struct BleServiceUuidBean {
    std::optional<QString> serviceId;
    std::optional<QString> writeId;
    std::optional<QString> notifyId;
    std::optional<QString> atWriteId;
    std::optional<QString> atNotifyId;

    // Throws DeviceConfigException naming the key of a value of the wrong type.
    static BleServiceUuidBean fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    bool operator==(const BleServiceUuidBean&) const = default;
};

}  // namespace kx

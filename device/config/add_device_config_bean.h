#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kx {

// One device the connect screen may offer to add.
struct AddDeviceConfigBean {
    std::optional<QString> name;
    std::optional<QString> deviceType;
    std::optional<QString> url;
    bool debug = false;

    // Throws DeviceConfigException naming the key of a value of the wrong type.
    static AddDeviceConfigBean fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    bool operator==(const AddDeviceConfigBean&) const = default;
};

}  // namespace kx

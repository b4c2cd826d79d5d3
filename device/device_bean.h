#pragma once

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "device/bluetooth/blue_ble_device.h"
#include "device/bluetooth/blue_spp_device.h"
#include "device/serial_device.h"
#include "device/wrap_device_info.h"

namespace kx {

// The device model's current engraver: its display name, the transport of each kind in use and
// the connected device. Connected means deviceInfo's connectState is connected.
struct DeviceBean {
    std::optional<QString> nickName;
    QPointer<BlueBleDevice> blueBleDevice;
    QPointer<BlueSppDevice> blueSppDevice;
    QPointer<SerialDevice> serialDevice;
    WrapDeviceInfoPtr deviceInfo;
};

}  // namespace kx

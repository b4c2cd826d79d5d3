#pragma once

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "device/serial_device.h"
#include "device/wrap_device_info.h"

namespace kx {

// The device model's current engraver: its display name, the transport in use and the
// connected device. Connected means deviceInfo's connectState is connected.
struct DeviceBean {
    std::optional<QString> nickName;
    QPointer<SerialDevice> serialDevice;
    WrapDeviceInfoPtr deviceInfo;
};

}  // namespace kx

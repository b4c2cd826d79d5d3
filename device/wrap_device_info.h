#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "device/device_enums.h"
#include "device/serial_transport.h"

namespace kx {

struct BlueRecord;

// One found or connected engraver, shared by the transport's lists and the device model, so a
// change of its state is seen by every holder.
struct WrapDeviceInfo {
    // Identity of the device; equality uses it alone.
    QString deviceId;
    DeviceConnectType deviceType = DeviceConnectType::serial;
    // The transport's own record: the serial port for the serial link.
    SerialPortInfo scanData;
    // Stop request for a running job stream.
    bool isStopSend = false;
    DeviceConnectState connectState = DeviceConnectState::disconnect;
    std::optional<QString> reason;
    // The Bluetooth transports' record of the device; none on the serial link.
    std::shared_ptr<const BlueRecord> blueRecord;
    // The BLE characteristics found by the service set-up.
    std::optional<QString> notifyCharacteristic;
    std::optional<QString> writeCharacteristic;
    std::optional<QString> atNotifyCharacteristic;

    QString name() const { return scanData.name; }
    // The Bluetooth address (classic) or remote id (BLE); empty on the serial link.
    QString address() const;
    // The port itself, or the Bluetooth device: devices on one port or address are the same device.
    QString device() const;
    QString toString() const;

    bool operator==(const WrapDeviceInfo& other) const { return deviceId == other.deviceId; }
};

using WrapDeviceInfoPtr = std::shared_ptr<WrapDeviceInfo>;
using WrapDeviceInfoList = QList<WrapDeviceInfoPtr>;

}  // namespace kx

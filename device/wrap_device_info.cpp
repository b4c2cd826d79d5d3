#include "device/wrap_device_info.h"

#include "device/bluetooth/blue_record.h"

namespace kx {

QString WrapDeviceInfo::address() const {
    if (!blueRecord) return {};
    if (blueRecord->classic) return blueRecord->classic->address;
    if (blueRecord->ble) return blueRecord->ble->remoteId;
    return {};
}

QString WrapDeviceInfo::device() const {
    // Two engravers of one model advertise the same name; only the address tells them apart.
    return blueRecord ? address() : scanData.name;
}

QString WrapDeviceInfo::toString() const {
    return QStringLiteral("{deviceId:%1, deviceType:%2 scanData:%3}")
        .arg(deviceId, kx::toString(deviceType),
             QStringLiteral("SerialPort(%1, vid:0x%2, pid:0x%3)")
                 .arg(scanData.name)
                 .arg(scanData.vendorId, 0, 16)
                 .arg(scanData.productId, 0, 16));
}

}  // namespace kx

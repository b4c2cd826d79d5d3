#include "device/wrap_device_info.h"

namespace kx {

QString WrapDeviceInfo::toString() const {
    return QStringLiteral("{deviceId:%1, deviceType:%2 scanData:%3}")
        .arg(deviceId, kx::toString(deviceType),
             QStringLiteral("SerialPort(%1, vid:0x%2, pid:0x%3)")
                 .arg(scanData.name)
                 .arg(scanData.vendorId, 0, 16)
                 .arg(scanData.productId, 0, 16));
}

}  // namespace kx

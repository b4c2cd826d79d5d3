/*
 * Keeps the configuration switches and the last device address in the key-value store, with no
 * copy held here. The getter and setter of a value must use the same key text, or a stored value
 * is not found again.
 */
#include "device/config/tq_device_keys.h"

#include "foundation/store/qvs_ex.h"

namespace kx {

bool TqDeviceKeys::useDebugConfig() {
    return qvsGet<bool>(QStringLiteral("useDebugConfig"), false);
}

void TqDeviceKeys::setUseDebugConfig(bool value) {
    qvsPut(QStringLiteral("useDebugConfig"), value);
}

bool TqDeviceKeys::closeOnlineConfig() {
    // While nothing is stored this is false, so a cache copy is preferred.
    return qvsGet<bool>(QStringLiteral("closeOnlineConfig"), false);
}

void TqDeviceKeys::setCloseOnlineConfig(bool value) {
    qvsPut(QStringLiteral("closeOnlineConfig"), value);
}

namespace {
const QString kLastConnectedDevice = QStringLiteral("LastConnectedDevice");
}

std::optional<QString> TqDeviceKeys::lastConnectedDevice() {
    return qvsGet<QString>(kLastConnectedDevice);
}

void TqDeviceKeys::setLastConnectedDevice(const QString& address) {
    qvsPut(kLastConnectedDevice, address);
}

void TqDeviceKeys::deleteLastConnectedDevice() {
    qvsDelete(kLastConnectedDevice);
}

}  // namespace kx

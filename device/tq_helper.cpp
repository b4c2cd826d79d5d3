#include "device/tq_helper.h"

namespace kx {

TqHelperNotifier& TqHelper::notifier() {
    static TqHelperNotifier instance;
    return instance;
}

void TqHelper::resetDeviceStatus() {
    set(deviceState, DeviceState::DEVICE_STATE_IDLE);
    set(deviceMode, DeviceMode::DEVICE_MODE_XY);
    set(deviceFree, DeviceFree::DEVICE_FREE_LOCK);
    set(deviceName, std::nullopt);
    set(temperature, std::nullopt);
    set(firmwareVersion, std::nullopt);
    set(audioHint, std::nullopt);
    set(macAddress, std::nullopt);
    set(rs485, std::nullopt);
    set(sendProgress, 0);
    set(currentSerialPort, std::nullopt);
    set(previewRange, 0);
}

}  // namespace kx

#include "device/tq_helper.h"

namespace kx {

void TqHelper::resetDeviceStatus() {
    deviceState = DeviceState::DEVICE_STATE_IDLE;
    deviceMode = DeviceMode::DEVICE_MODE_XY;
    deviceFree = DeviceFree::DEVICE_FREE_LOCK;
    deviceName.reset();
    temperature.reset();
    firmwareVersion.reset();
    audioHint.reset();
    macAddress.reset();
    rs485.reset();
    sendProgress = 0;
    currentSerialPort.reset();
}

}  // namespace kx

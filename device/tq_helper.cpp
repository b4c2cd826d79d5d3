/*
 * Holds the notifier shared by all status values and the two writes that cover previewRange alone
 * or the status as a whole. Both go through TqStatusWriter::set(), so a value that stays equal is
 * not announced.
 */
#include "device/tq_helper.h"

namespace kx {

TqHelperNotifier& TqHelper::notifier() {
    static TqHelperNotifier instance;
    return instance;
}

void TqHelper::setPreviewRange(PreviewRange range) {
    TqStatusWriter().set(previewRange, range);
}

// versionBean is not reset. Signals go out after each field, so a directly connected observer can
// see later fields still holding old values.
void TqStatusWriter::resetDeviceStatus() const {
    set(TqHelper::deviceState, DeviceState::DEVICE_STATE_IDLE);
    set(TqHelper::deviceMode, DeviceMode::DEVICE_MODE_XY);
    set(TqHelper::deviceFree, DeviceFree::DEVICE_FREE_LOCK);
    set(TqHelper::deviceName, std::nullopt);
    set(TqHelper::temperature, std::nullopt);
    set(TqHelper::firmwareVersion, std::nullopt);
    set(TqHelper::audioHint, std::nullopt);
    set(TqHelper::macAddress, std::nullopt);
    set(TqHelper::rs485, std::nullopt);
    set(TqHelper::sendProgress, 0);
    set(TqHelper::currentSerialPort, std::nullopt);
    set(TqHelper::previewRange, PreviewRange::inRange);
}

}  // namespace kx

#include "device/device_log.h"

#include <QDebug>
#include <QLoggingCategory>

namespace kx {

namespace {
Q_LOGGING_CATEGORY(lcDevice, "kx.device")
Q_LOGGING_CATEGORY(lcBle, "kx.device.ble")
}  // namespace

namespace DeviceLog {

void d(const QString& message) {
    qCDebug(lcDevice).noquote() << message;
}
void i(const QString& message) {
    qCInfo(lcDevice).noquote() << message;
}
void e(const QString& message) {
    qCWarning(lcDevice).noquote() << message;
}
void ble(const QString& message) {
    qCInfo(lcBle).noquote() << message;
}

}  // namespace DeviceLog

}  // namespace kx

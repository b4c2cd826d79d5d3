#include "device/device_log.h"

#include <QDebug>
#include <QLoggingCategory>

namespace kx {

namespace {
// Per-packet lines would flood the console during a job; QT_LOGGING_RULES turns them on.
Q_LOGGING_CATEGORY(lcDevice, "kx.device", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBle, "kx.device.ble", QtWarningMsg)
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

#pragma once

#include <QString>
#include <source_location>

#include "foundation/file_log/log_ex.h"
#include "foundation/log/l.h"

namespace kx {

namespace DeviceLog {

// Every transport of the device layer logs to this topic file.
inline const QString kBleLog = QStringLiteral("ble.log");

inline void ble(const QString& message, std::source_location where = std::source_location::current()) {
    LogEx::writeToLog(message, kBleLog, 2, where);
}

}  // namespace DeviceLog

}  // namespace kx

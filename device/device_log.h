#pragma once

#include <QString>
#include <source_location>

#include "device/reply_parser.h"
#include "foundation/file_log/log_ex.h"
#include "foundation/log/l.h"

namespace kx {

namespace DeviceLog {

// Every transport of the device layer logs to this topic file.
inline const QString kBleLog = QStringLiteral("ble.log");

inline void ble(const QString& message, std::source_location where = std::source_location::current()) {
    LogEx::writeToLog(message, kBleLog, 2, where);
}

// Told by a reply buffer when the engraver sent a line longer than any reply; `buffer` names it.
inline void lineCut(const QString& buffer, std::source_location where = std::source_location::current()) {
    ble(QStringLiteral("%1 line longer than %2 bytes from the engraver; the rest of it is dropped")
            .arg(buffer)
            .arg(ReplyGatherer::kLineLimit),
        where);
}

}  // namespace DeviceLog

}  // namespace kx

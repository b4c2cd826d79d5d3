#pragma once

#include <QString>

namespace kx {

// The device layer's log lines in one place, so they move to the shared logger and its topic
// files ("ble.log") in one step once those are available here.
namespace DeviceLog {
void d(const QString& message);
void i(const QString& message);
void e(const QString& message);
// Lines of the device link's topic log file "ble.log".
void ble(const QString& message);
}  // namespace DeviceLog

}  // namespace kx

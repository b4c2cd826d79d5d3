#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace kx {

// The engraver's USB serial bridge needs a vendor driver on Windows, which the program installs
// silently when it is missing. Other systems bring the driver with the kernel.
namespace SerialDriverCheck {

struct Paths {
    // The driver store folder the installer creates.
    QString driverFolder;
    // The installer, found beside the program, never through the working directory.
    QString installer;
};

// Whether this platform needs the check at all.
bool isNeeded();
Paths defaultPaths();

// When the driver folder is missing: tells the user, runs the installer with "/S" without
// waiting on the UI thread, and on success tells the user again 2 s later. The notices go through
// toast and are skipped once the owner is gone; a failed install is written to "ble.log".
void run(QObject* owner, const Paths& paths, std::function<void(const QString& text)> toast);

}  // namespace SerialDriverCheck

}  // namespace kx

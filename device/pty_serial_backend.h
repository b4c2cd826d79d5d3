#pragma once

#include "device/serial_transport.h"

namespace kx {

// Serial ports on POSIX pseudo-terminals: the simulated engraver's link for tests and
// hardware-free demos. The system has no USB ids for a pseudo-terminal, so each port is added with
// the ids it stands in for; a port whose device node is gone is no longer listed.
class PtySerialBackend : public SerialBackend {
public:
    // Ports are process-wide, as the system's serial ports are.
    static void addPort(const QString& path, int vendorId = 0x1A86, int productId = 0x7523);
    static void removePort(const QString& path);
    static void removeAllPorts();

    QStringList listPortNames() override;
    std::optional<SerialPortInfo> portInfo(const QString& name) override;
    std::unique_ptr<SerialConnection> open(const QString& name, QString* error) override;
};

}  // namespace kx

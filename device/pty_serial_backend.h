#pragma once

#include "device/serial_transport.h"

namespace kx {

// Serial ports on POSIX pseudo-terminals (or socket pairs): the simulated engraver's link for tests,
// benchmarks and hardware-free demos. The system has no USB ids for a pseudo-terminal, so each port is added with
// the ids it stands in for; a port whose device node is gone is no longer listed.
class PtySerialBackend : public SerialBackend {
public:
    // Ports are process-wide, as the system's serial ports are.
    static void addPort(const QString& path, int vendorId = 0x1A86, int productId = 0x7523);
    // A port on one end of a socket pair, under a name of its own; each open takes a duplicate of
    // the socket, which stays the caller's to close.
    static void addSocketPort(const QString& name, int socket, int vendorId = 0x1A86, int productId = 0x7523);
    static void removePort(const QString& path);
    static void removeAllPorts();

    QStringList listPortNames() override;
    std::optional<SerialPortInfo> portInfo(const QString& name) override;
    std::unique_ptr<SerialConnection> open(const QString& name, QString* error) override;
};

}  // namespace kx

#pragma once

#include "device/serial_transport.h"

namespace kx {

// The system's serial ports through libserialport: the real engraver's link.
class LibSerialPortBackend : public SerialBackend {
public:
    QStringList listPortNames() override;
    std::optional<SerialPortInfo> portInfo(const QString& name) override;
    std::unique_ptr<SerialConnection> open(const QString& name, QString* error) override;
};

}  // namespace kx

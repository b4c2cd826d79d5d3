#pragma once

#include <QString>
#include <stdexcept>
#include <string>

namespace kx {

// Base of the device layer's errors; the message is shown and logged as it is.
class DeviceError : public std::runtime_error {
public:
    explicit DeviceError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// A write to a device that is not connected.
class DeviceNotConnectedException : public DeviceError {
public:
    DeviceNotConnectedException() : DeviceError(QStringLiteral("DeviceNotConnectedException")) {}
};

// Stand-ins for the shared NoSupport and RInvalidException until the device layer takes those.
class DeviceNoSupport : public DeviceError {
public:
    using DeviceError::DeviceError;
};

class DeviceInvalidException : public DeviceError {
public:
    using DeviceError::DeviceError;
};

}  // namespace kx

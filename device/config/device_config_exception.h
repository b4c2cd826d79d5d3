#pragma once

#include "foundation/error/r_exception.h"

namespace kx {

// The device settings configuration could not be read: not JSON, or a key of the wrong type.
class DeviceConfigException : public RException {
public:
    using RException::RException;

protected:
    QString typeName() const override { return QStringLiteral("DeviceConfigException"); }
};

}  // namespace kx

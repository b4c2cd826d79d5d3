#pragma once

#include "foundation/error/no_support.h"
#include "foundation/error/r_exception.h"
#include "foundation/error/r_invalid_exception.h"

namespace kx {

// A write to a device that is not connected.
class DeviceNotConnectedException : public RException {
public:
    DeviceNotConnectedException() = default;

protected:
    QString typeName() const override { return QStringLiteral("DeviceNotConnectedException"); }
};

}  // namespace kx

#pragma once

#include "foundation/error/r_exception.h"

namespace kx {

// An operation was asked of an object in a state that cannot serve it.
class RInvalidException : public RException {
public:
    using RException::RException;

protected:
    QString typeName() const override { return QStringLiteral("RInvalidException"); }
};

}  // namespace kx

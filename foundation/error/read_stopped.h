#pragma once

#include "foundation/error/r_exception.h"

namespace kx {

// A read or an import gave up because the program is ending (see ProgramEnd): it has no result,
// and says nothing about the file it was reading.
class ReadStopped : public RException {
public:
    ReadStopped() : RException(QStringLiteral("the program is ending")) {}

protected:
    QString typeName() const override { return QStringLiteral("ReadStopped"); }
};

}  // namespace kx

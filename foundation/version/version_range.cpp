/*
 * Formats a range for messages: {1, 3} becomes "[min:1 max:3]".
 */
#include "foundation/version/version_range.h"

namespace kx {

QString VersionRange::toString() const {
    return QStringLiteral("[min:%1 max:%2]").arg(min).arg(max);
}

}  // namespace kx

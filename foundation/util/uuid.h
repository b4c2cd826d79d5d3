#pragma once

#include <QString>

namespace kx {

// A random version-4 UUID as 32 lower-case hexadecimal digits, without dashes.
QString uuid();

}  // namespace kx

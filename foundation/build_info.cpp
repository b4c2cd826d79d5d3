/*
 * Returns the build's version macros as strings; QStringLiteral requires both to be literals.
 */
#include "foundation/build_info.h"

#include "foundation/build_config.h"

namespace kx {

QString appVersionName() { return QStringLiteral(KX_VERSION_NAME); }
QString appBuildNumber() { return QStringLiteral(KX_BUILD_NUMBER); }

}  // namespace kx

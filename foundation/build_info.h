#pragma once

#include <QString>

namespace kx {

// Version and build number as set by the build, for logs, archives and the settings screen.
QString appVersionName();
QString appBuildNumber();

}  // namespace kx

#pragma once

#include <QFuture>
#include <QVariantMap>

namespace kx {

// The host's own record: operating system, kernel, processor architecture and machine name, under
// the keys "name", "version", "prettyName", "kernelType", "kernelVersion", "cpuArchitecture",
// "buildAbi", "computerName" and "machineId".
QFuture<QVariantMap> platformDeviceInfo();

}  // namespace kx

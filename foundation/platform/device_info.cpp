/*
 * Collects what QSysInfo reports about the host into a map and returns it in a future that is
 * already finished.
 */
#include "foundation/platform/device_info.h"

#include <QSysInfo>

namespace kx {

QFuture<QVariantMap> platformDeviceInfo() {
    QVariantMap info;
    info.insert(QStringLiteral("name"), QSysInfo::productType());
    info.insert(QStringLiteral("version"), QSysInfo::productVersion());
    info.insert(QStringLiteral("prettyName"), QSysInfo::prettyProductName());
    info.insert(QStringLiteral("kernelType"), QSysInfo::kernelType());
    info.insert(QStringLiteral("kernelVersion"), QSysInfo::kernelVersion());
    // The processor of the running system, whereas "buildAbi" describes what Qt was built for; the
    // two can differ under emulation.
    info.insert(QStringLiteral("cpuArchitecture"), QSysInfo::currentCpuArchitecture());
    info.insert(QStringLiteral("buildAbi"), QSysInfo::buildAbi());
    info.insert(QStringLiteral("computerName"), QSysInfo::machineHostName());
    // Stored as text; it is empty when the system offers no unique id.
    info.insert(QStringLiteral("machineId"), QString::fromLatin1(QSysInfo::machineUniqueId()));
    return QtFuture::makeReadyFuture(info);
}

}  // namespace kx

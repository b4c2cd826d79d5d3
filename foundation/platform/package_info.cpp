/*
 * Gathers the application's name, version and build number into a PackageInfo, delivered in
 * finished futures, and formats one as text.
 */
#include "foundation/platform/package_info.h"

#include <QCoreApplication>

#include "foundation/build_info.h"

namespace kx {

QString PackageInfo::toString() const {
    // One arg() call with all values replaces the markers in a single pass, so a "%1" inside a
    // value is not expanded.
    return QStringLiteral(
               "PackageInfo(appName: %1, buildNumber: %2, packageName: %3, version: %4, buildSignature: %5, "
               "installerStore: %6)")
        .arg(appName, buildNumber, packageName, version, buildSignature,
             installerStore.isEmpty() ? QStringLiteral("null") : installerStore);
}

QFuture<PackageInfo> platformPackageInfo() {
    PackageInfo info;
    info.appName = QCoreApplication::applicationName();
    const QString domain = QCoreApplication::organizationDomain();
    // The domain goes in front unreversed: "a.b" and "c" give "a.b.c". buildSignature and
    // installerStore stay empty.
    info.packageName = domain.isEmpty() ? info.appName : domain + u'.' + info.appName;
    info.version = appVersionName();
    info.buildNumber = appBuildNumber();
    return QtFuture::makeReadyFuture(info);
}

QFuture<QString> appVersionCode() {
    return QtFuture::makeReadyFuture(appBuildNumber());
}

}  // namespace kx

#pragma once

#include <QFuture>
#include <QString>

namespace kx {

// What the running application says about itself.
struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
    QString buildSignature;
    QString installerStore;  // empty: not installed from a store

    QString toString() const;
};

// The package information: name from the application object, version and build number from the build.
QFuture<PackageInfo> platformPackageInfo();

// The build number as text.
QFuture<QString> appVersionCode();

}  // namespace kx

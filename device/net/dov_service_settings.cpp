/*
 * Reads and writes the service addresses in the key-value store and fetches the request key from
 * outside it. The key is read afresh at each call, first from the environment and then from a
 * file, and nothing is cached here. Each refusal along the file path logs its reason and gives
 * none, so a caller needs to test just for a missing value.
 */
#include "device/net/dov_service_settings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "foundation/log/l.h"
#include "foundation/store/qvs_ex.h"

namespace kx {

QString DovServiceSettings::deviceServiceAddress() {
    return qvsGet<QString>(kDeviceServiceAddressKey, QString());
}

void DovServiceSettings::setDeviceServiceAddress(const QString& address) {
    qvsPut(kDeviceServiceAddressKey, address);
}

QString DovServiceSettings::updateServiceAddress() {
    return qvsGet<QString>(kUpdateServiceAddressKey, QString());
}

void DovServiceSettings::setUpdateServiceAddress(const QString& address) {
    qvsPut(kUpdateServiceAddressKey, address);
}

QString DovServiceSettings::wirelessMac() {
    return qvsGet<QString>(kWirelessMacKey, kDefaultWirelessMac);
}

QString DovServiceSettings::requestKeyPath() {
    // Builds the path without creating the folder or the file.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(kRequestKeyFileName);
}

std::optional<QByteArray> DovServiceSettings::requestKey(const std::optional<QString>& configFolder) {
    // A variable that is unset or holds just white space falls through to the file; otherwise it
    // wins and the file is not looked at.
    const QByteArray fromEnvironment = qgetenv(kRequestKeyVariable).trimmed();
    if (!fromEnvironment.isEmpty()) return fromEnvironment;

    const QString path = configFolder ? QDir(*configFolder).filePath(kRequestKeyFileName) : requestKeyPath();
    QFile file(path);
    if (!file.exists()) {
        L::i(QStringLiteral("dovhttp no request key at %1").arg(path));
        return std::nullopt;
    }
    constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One group or other bit is enough to refuse the file: mode 0640 fails through its group read
    // bit, while 0600 passes. The test precedes opening, so a refused file's content is not read.
    if (file.permissions() & kOthers) {
        L::w(QStringLiteral("dovhttp request key file %1 is open to others; set its mode to 0600").arg(path));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        L::w(QStringLiteral("dovhttp cannot read the request key file %1").arg(path));
        return std::nullopt;
    }
    // Drops the line end an editor may leave, which would otherwise become part of the key and
    // change the signatures.
    const QByteArray key = file.readAll().trimmed();
    if (key.isEmpty()) {
        L::w(QStringLiteral("dovhttp the request key file %1 is empty").arg(path));
        return std::nullopt;
    }
    return key;
}

}  // namespace kx

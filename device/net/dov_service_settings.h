#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kx {

// Where the device service and the update feed live, and what the requests are signed with.
// The addresses and the wireless MAC are stored settings. The request key is a secret: it is
// never stored in the key-value store (whose dump goes into the shared diagnostics) and never
// logged; it comes from the environment or from a file only its owner can read.
struct DovServiceSettings {
    static inline const QString kDeviceServiceAddressKey = QStringLiteral("dovDeviceServiceAddress");
    static inline const QString kUpdateServiceAddressKey = QStringLiteral("dovUpdateServiceAddress");
    static inline const QString kWirelessMacKey = QStringLiteral("dovWirelessMac");
    static inline const QString kDefaultWirelessMac = QStringLiteral("00:00:00:00:00:00");
    static inline const char* kRequestKeyVariable = "KX_DEVICE_SERVICE_KEY";
    static inline const QString kRequestKeyFileName = QStringLiteral("device_service.key");

    // Empty until configured; requests need an https address.
    static QString deviceServiceAddress();
    static void setDeviceServiceAddress(const QString& address);
    static QString updateServiceAddress();
    static void setUpdateServiceAddress(const QString& address);
    static QString wirelessMac();

    // The key from the environment variable, else from the key file in the given folder (the
    // user's configuration folder when none is given). A file that others may read or write is
    // refused. None when there is no usable key; the reason is logged, the key never.
    static std::optional<QByteArray> requestKey(const std::optional<QString>& configFolder = std::nullopt);
    // Where the key file is looked for by default.
    static QString requestKeyPath();
};

}  // namespace kx

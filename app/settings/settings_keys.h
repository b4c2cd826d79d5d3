#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kx {

// The settings screen's stored values, each with its default at the point of use.
struct SettingsKeys {
    static inline const QString kUserLocaleLanguage = QStringLiteral("UserLocaleLanguage");
    static inline const QString kUserLocaleCountry = QStringLiteral("UserLocaleCountry");
    // Base address of the makers' web site that holds the help and privacy pages.
    static inline const QString kHelpSiteAddressKey = QStringLiteral("helpSiteAddress");
    // Host names a firmware file may be downloaded from (a JSON list of texts).
    static inline const QString kFirmwareHostsKey = QStringLiteral("firmwareHosts");

    static std::optional<QString> userLocaleLanguage();
    static std::optional<QString> userLocaleCountry();
    static void setUserLocale(const QString& languageCode, const QString& countryCode);

    // The stored address, else the one the application gave the device settings; empty when
    // neither is known.
    static QString helpSiteAddress();
    static void setHelpSiteAddress(const QString& address);

    // The stored list, else the host of the device service, which is where the firmware
    // announcements come from. Host names are compared without regard to case.
    static QStringList firmwareHosts();
    static void setFirmwareHosts(const QStringList& hosts);
};

}  // namespace kx

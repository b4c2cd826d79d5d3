/*
 * Passes each value straight to the key-value store and keeps no copy of its own. Defaults are
 * worked out on reading and are not written back, so a changed device setting shows through until
 * a value is stored.
 */
#include "app/settings/settings_keys.h"

#include <QUrl>
#include <nlohmann/json.hpp>

#include "device/config/device_setting_bean.h"
#include "device/net/dov_service_settings.h"
#include "foundation/store/qvs_ex.h"

namespace kx {

std::optional<QString> SettingsKeys::userLocaleLanguage() {
    return qvsGet<QString>(kUserLocaleLanguage);
}

std::optional<QString> SettingsKeys::userLocaleCountry() {
    return qvsGet<QString>(kUserLocaleCountry);
}

void SettingsKeys::setUserLocale(const QString& languageCode, const QString& countryCode) {
    // The country first: start-up reads the pair, and a language without its country still
    // selects a row.
    qvsPut(kUserLocaleCountry, countryCode);
    qvsPut(kUserLocaleLanguage, languageCode);
}

QString SettingsKeys::helpSiteAddress() {
    return qvsGet<QString>(kHelpSiteAddressKey).value_or(DeviceSettingBean::helpSiteAddress);
}

void SettingsKeys::setHelpSiteAddress(const QString& address) {
    qvsPut(kHelpSiteAddressKey, address);
}

QStringList SettingsKeys::firmwareHosts() {
    // The test is for the key, not the contents, so a stored empty list does not bring the default
    // back.
    if (QvsStringEx::qvsHaveKey(kFirmwareHostsKey)) return qvsGetList(kFirmwareHostsKey);
    const QUrl service(DovServiceSettings::deviceServiceAddress());
    // Only an https address with a host yields a default entry; a plain http address gives an
    // empty list.
    if (service.scheme() != u"https" || service.host().isEmpty()) return {};
    return {service.host()};
}

void SettingsKeys::setFirmwareHosts(const QStringList& hosts) {
    nlohmann::json list = nlohmann::json::array();
    for (const QString& host : hosts) list.push_back(host.toStdString());
    qvsPut(kFirmwareHostsKey, list);
}

}  // namespace kx

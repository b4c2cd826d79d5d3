/*
 * Builds the device service's request URLs and checks what goes into them. A parameter is written
 * as JSON, turned into Base64, and signed in that form, so the signature matches the text that is
 * sent. Nothing is kept between calls; address and key come from the caller, who is expected to
 * test the address with isHttpsAddress first.
 */
#include "device/net/dov_request.h"

#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace kx::DovRequest {

namespace {

// Written through the encoder rather than concatenated, so a stray quote in a value taken from
// the engraver's reply cannot change the parameter's shape.
QString param(const char* deviceTypeId, const QString& wirelessMac, const QString& softVersion) {
    // The ordered type writes the keys in the order they are set here; the plain json type would
    // sort them.
    nlohmann::ordered_json json;
    json["vendorId"] = "7001";
    json["deviceTypeId"] = deviceTypeId;
    json["customerId"] = "2001";
    json["wirelessMac"] = wirelessMac.toStdString();
    json["softVersion"] = softVersion.toStdString();
    return QString::fromStdString(json.dump());
}

}  // namespace

QString versionParam(const QString& wirelessMac) {
    return param("2004", wirelessMac, QStringLiteral("1.0.1"));
}

QString infoParam(const QString& wirelessMac, qint64 softVersion) {
    return param("2008", wirelessMac, QString::number(softVersion));
}

QString hmacSHA1Encrypt(const QString& text, const QByteArray& key) {
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(text.toUtf8(), key, QCryptographicHash::Sha1).toHex());
}

QString requestUrl(const QString& serviceAddress, const QByteArray& key, const QString& param) {
    // Encoded once and used for both the signature and the query, so the two cannot differ.
    const QString base64 = QString::fromLatin1(param.toUtf8().toBase64());
    QString address = serviceAddress;
    while (address.endsWith(u'/')) address.chop(1);
    return address + kPath + QStringLiteral("?key=") + hmacSHA1Encrypt(base64, key) +
           QStringLiteral("&param=") + base64;
}

std::optional<qint64> softVersion(const std::optional<QString>& firmwareVersion) {
    // Demands at least one digit, so a version made of dots alone gives none.
    static const QRegularExpression kDigitsAndDots(QStringLiteral("^[0-9.]*[0-9][0-9.]*$"));
    if (!firmwareVersion || !kDigitsAndDots.match(*firmwareVersion).hasMatch()) return std::nullopt;
    bool ok = false;
    // 1.2.3 and 1.23 both become 123, so the number does not tell where the dots stood. A value
    // too large for 64 bits gives none.
    const qint64 value = QString(*firmwareVersion).remove(u'.').toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

bool isHttpsAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // Query and fragment must be empty because requestUrl appends its path and query to the
    // address as text. A port or a path is accepted.
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() && url.query().isEmpty() &&
           url.fragment().isEmpty() && url.userInfo().isEmpty();
}

}  // namespace kx::DovRequest

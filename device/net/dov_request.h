#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The signed requests of the device service: a JSON parameter, sent as Base64 and signed with
// HMAC-SHA1 over that Base64 text.
namespace kx::DovRequest {

inline const QString kPath = QStringLiteral("/DovDevice/goDeviceInfo");
inline const QString kFeedPath = QStringLiteral("/DovOta/base/700120012001/appcast.xml");

QString versionParam(const QString& wirelessMac);
QString infoParam(const QString& wirelessMac, qint64 softVersion);

// 40 lower-case hexadecimal digits.
QString hmacSHA1Encrypt(const QString& text, const QByteArray& key);

// The request URL. The Base64 text goes into the query as it is: the service reads "+", "/" and
// "=" literally.
QString requestUrl(const QString& serviceAddress, const QByteArray& key, const QString& param);

// The firmware version with its dots removed, as a number (1.2.3 gives 123); none unless the
// version holds only digits and dots.
std::optional<qint64> softVersion(const std::optional<QString>& firmwareVersion);

// Whether an address may carry a request: https with a host, nothing else.
bool isHttpsAddress(const QString& address);

}  // namespace kx::DovRequest

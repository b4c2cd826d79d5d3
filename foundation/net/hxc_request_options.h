#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <optional>

namespace kx {

// How a response body is handed to the caller.
enum class ResponseType { json, stream, plain, bytes };
QString responseTypeName(ResponseType type);
// Hours, minutes, seconds and microseconds: 10 s is "0:00:10.000000"; none is "null".
QString durationText(std::optional<std::chrono::milliseconds> duration);

// One request as it leaves the client: what the interceptors see and may add headers to.
struct HxcRequestOptions {
    QString method = QStringLiteral("GET");
    QString path;     // as the caller gave it: absolute, or relative to `baseUrl`
    QString baseUrl;  // the client's base URL when the request was made
    ResponseType responseType = ResponseType::json;
    bool followRedirects = true;
    bool persistentConnection = true;
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    bool receiveDataWhenStatusError = true;
    QVariantMap extra;
    QList<QPair<QString, QString>> headers;  // in the order they were set

    // The full request URI: `path` when it is absolute, else `baseUrl` and `path` joined.
    QUrl uri() const;
    // Replaces a header of that name (any case) or appends it.
    void setHeader(const QString& name, const QString& value);
    QString header(const QString& name) const;
};

}  // namespace kx

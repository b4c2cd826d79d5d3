#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <nlohmann/json.hpp>

#include "foundation/net/hxc_request_options.h"

namespace kx {

struct HxcResponse {
    std::shared_ptr<const HxcRequestOptions> requestOptions;
    int statusCode = 0;
    QUrl realUri;  // where the answer came from, after redirects
    bool isRedirect = false;
    QList<QPair<QString, QStringList>> headers;  // names in lower case
    // The body as received; empty for a download, whose body went to the file.
    QByteArray data;

    QString header(const QString& name) const;
    QString text() const { return QString::fromUtf8(data); }
    // The body parsed as JSON; a discarded value when it is not JSON.
    nlohmann::json json() const;

    template <class T>
    T dataAs() const;
};

template <>
inline QByteArray HxcResponse::dataAs<QByteArray>() const {
    return data;
}
template <>
inline QString HxcResponse::dataAs<QString>() const {
    return text();
}
template <>
inline nlohmann::json HxcResponse::dataAs<nlohmann::json>() const {
    return json();
}

}  // namespace kx

/*
 * Turns request settings into text and URLs, and searches the ordered header list without regard
 * to case. setHeader() updates the first match in place, so setting a name again adds no second
 * entry.
 */
#include "foundation/net/hxc_request_options.h"

namespace kx {

QString responseTypeName(ResponseType type) {
    switch (type) {
        case ResponseType::json:
            return QStringLiteral("json");
        case ResponseType::stream:
            return QStringLiteral("stream");
        case ResponseType::plain:
            return QStringLiteral("plain");
        case ResponseType::bytes:
            return QStringLiteral("bytes");
    }
    return QStringLiteral("json");
}

QString durationText(std::optional<std::chrono::milliseconds> duration) {
    if (!duration) return QStringLiteral("null");
    const qint64 ms = duration->count();
    // For 3,661,500 ms the parts are 1, 61 % 60 = 1, 3661 % 60 = 1 and 500 * 1000, giving
    // "1:01:01.500000"; hours are neither padded nor wrapped.
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000)
        .arg((ms / 60000) % 60, 2, 10, QChar(u'0'))
        .arg((ms / 1000) % 60, 2, 10, QChar(u'0'))
        .arg((ms % 1000) * 1000, 6, 10, QChar(u'0'));
}

QUrl HxcRequestOptions::uri() const {
    const QUrl direct(path);
    if (direct.isValid() && !direct.scheme().isEmpty()) return direct;
    if (baseUrl.isEmpty()) return QUrl(path);
    // Joined as texts, one slash between them, so a base URL with a path keeps it.
    QString joined = baseUrl;
    // Base "/api/" with path "/v1" drops one slash and "/api" with "v1" gains one, both giving
    // "/api/v1"; an empty path adds nothing.
    if (joined.endsWith(u'/') && path.startsWith(u'/')) {
        joined.chop(1);
    } else if (!joined.endsWith(u'/') && !path.startsWith(u'/') && !path.isEmpty()) {
        joined += u'/';
    }
    return QUrl(joined + path);
}

void HxcRequestOptions::setHeader(const QString& name, const QString& value) {
    for (auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            // Just the value changes: the header keeps its place and the spelling of its name.
            header.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QString HxcRequestOptions::header(const QString& name) const {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return header.second;
    }
    return {};
}

}  // namespace kx

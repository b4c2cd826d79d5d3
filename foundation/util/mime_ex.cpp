/*
 * Looks up a MIME type by extension and sorts URLs and MIME types by their leading characters. No
 * file content is read.
 */
#include "foundation/util/mime_ex.h"

#include <QMimeDatabase>
#include <QUrl>

namespace kx {

std::optional<QString> MimeEx::mimeType(const QString& text) {
    QString path = text;
    if (text.contains(QLatin1String("://"))) {
        const QUrl url(text);
        // The path leaves out query and fragment, so "a.png?v=2" at the end of a URL is still
        // looked up as "a.png".
        if (url.isValid()) path = url.path();
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // The database answers an unknown extension with its default type, which would otherwise pass
    // for a real match.
    if (!type.isValid() || type.isDefault()) return std::nullopt;
    return type.name();
}

bool MimeEx::isHttpUrl(const QString& text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

bool MimeEx::isLocalUrl(const QString& text) {
    return text.startsWith(QLatin1String("file://"));
}

bool MimeEx::isImageMimeType(const QString& mime) {
    return mime.toLower().startsWith(QLatin1String("image"));
}

bool MimeEx::isSvgMimeType(const QString& mime) {
    return mime.toLower().startsWith(QLatin1String("image/svg"));
}

bool MimeEx::isTextMimeType(const QString& mime) {
    return mime.toLower().startsWith(QLatin1String("text/"));
}

bool MimeEx::isFontMimeType(const QString& mime) {
    const QString lower = mime.toLower();
    // Current MIME databases name fonts "font/ttf" and "font/otf"; older ones the x-font forms.
    return lower.startsWith(QLatin1String("application/x-font-otf")) ||
           lower.startsWith(QLatin1String("application/x-font-ttf")) ||
           lower.startsWith(QLatin1String("font/ttf")) || lower.startsWith(QLatin1String("font/otf"));
}

}  // namespace kx

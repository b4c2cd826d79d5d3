#pragma once

#include <QString>
#include <optional>

namespace kx::MimeEx {

// Looked up from the file extension (of the URL's path for a URL); nothing when it is unknown.
std::optional<QString> mimeType(const QString& text);
bool isHttpUrl(const QString& text);
bool isLocalUrl(const QString& text);
bool isImageMimeType(const QString& mime);
bool isSvgMimeType(const QString& mime);
bool isTextMimeType(const QString& mime);
bool isFontMimeType(const QString& mime);

}  // namespace kx::MimeEx

#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>

#include "canvas/element/element_painter.h"
#include "project/import/import_file.h"

namespace kx {

namespace ImageStringEx {
// GET of the URL through the shared HTTP client, then the body decoded as a picture. Fails with
// the client's error for a failed request, or an RException for a body that is no picture or is
// larger than ImportHttp::kMaxBodyBytes.
QFuture<QImage> toImageFromHttp(const QString& url);
}  // namespace ImageStringEx

namespace ImportHttp {

// Bodies are written to a private file while they arrive, so memory never holds more than this.
inline constexpr qint64 kMaxBodyBytes = qint64(64) * 1024 * 1024;

bool isWebAddress(const QString& url);
// GET of the URL through the shared HTTP client; fails as toImageFromHttp does, and for a body
// larger than maxBytes.
QFuture<QByteArray> fetchBody(const QString& url, qint64 maxBytes = kMaxBodyBytes);
// Reads an http or https address by the type its path names; an archive is read on the worker.
// Fails with the request's error.
QFuture<ImportFile::FileContent> readWebAddress(const QString& url);

}  // namespace ImportHttp

}  // namespace kx

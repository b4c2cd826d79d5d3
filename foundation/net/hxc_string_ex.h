#pragma once

#include <QFuture>
#include <QString>

#include "foundation/net/hxc.h"
#include "foundation/net/hxc_response.h"

namespace kx::HxcStringEx {

// GET of the URL (absolute, or relative to the base URL) through the shared client; the response
// body is read with `HxcResponse::dataAs<T>()`.
QFuture<HxcResponse> get(const QString& url, ResponseType responseType = ResponseType::json);

// GET of the URL as plain text; answers the body.
QFuture<QString> hxcGetString(const QString& url);

// Downloads the URL into the file at `savePath` (see `Hxc::download`); progress is reported as
// (bytes received, total bytes from "content-length", -1 when unknown).
QFuture<HxcResponse> download(const QString& url, const QString& savePath,
                              Hxc::ProgressCallback onReceiveProgress = {});

}  // namespace kx::HxcStringEx

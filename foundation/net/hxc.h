#pragma once

#include <QFuture>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

#include "foundation/net/hxc_interceptor.h"
#include "foundation/net/hxc_request_options.h"
#include "foundation/net/hxc_response.h"

namespace kx {

// An HTTP client over Qt Network with a base URL, time-outs and interceptors. Requests run on the
// thread the client lives on (the UI thread) and answer through futures: a 2xx answer gives the
// response, anything else an `HxcException`. TLS certificates are always verified.
class Hxc : public QObject {
public:
    using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

    explicit Hxc(QObject* parent = nullptr);

    QString baseUrl;
    // Connecting ends when the first answer bytes arrive; sending and receiving each time out after
    // this long without progress.
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
    std::chrono::milliseconds sendTimeout{std::chrono::seconds(10)};
    std::chrono::milliseconds receiveTimeout{std::chrono::seconds(10)};
    // Not owned; called in this order.
    QList<HxcInterceptor*> interceptors;

    // Options made with this client's base URL and time-outs.
    HxcRequestOptions options(const QString& path, ResponseType responseType = ResponseType::json) const;

    QFuture<HxcResponse> fetch(HxcRequestOptions options);
    QFuture<HxcResponse> get(const QString& path, ResponseType responseType = ResponseType::json);
    // Streams the body into the file at `savePath` through a temporary file that replaces it only
    // when the whole body arrived with a 2xx status; otherwise the path is left as it was.
    QFuture<HxcResponse> download(const QString& path, const QString& savePath,
                                  ProgressCallback onReceiveProgress = {});

private:
    QFuture<HxcResponse> start(HxcRequestOptions options, const QString& savePath, ProgressCallback progress);

    QNetworkAccessManager manager_;
};

}  // namespace kx

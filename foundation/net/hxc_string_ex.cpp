/*
 * Forwards URL calls to the shared client, which is fetched through rHxc().hxc() each time so that
 * it has the current base URL.
 */
#include "foundation/net/hxc_string_ex.h"

#include "foundation/net/r_hxc.h"

namespace kx::HxcStringEx {

QFuture<HxcResponse> get(const QString& url, ResponseType responseType) {
    return rHxc().hxc().get(url, responseType);
}

QFuture<QString> hxcGetString(const QString& url) {
    // A failed request skips this continuation, and its exception passes on to the returned
    // future.
    return rHxc().hxc().get(url, ResponseType::plain).then([](const HxcResponse& response) {
        return response.text();
    });
}

QFuture<HxcResponse> download(const QString& url, const QString& savePath,
                              Hxc::ProgressCallback onReceiveProgress) {
    return rHxc().hxc().download(url, savePath, std::move(onReceiveProgress));
}

}  // namespace kx::HxcStringEx

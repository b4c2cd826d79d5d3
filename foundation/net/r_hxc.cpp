#include "foundation/net/r_hxc.h"

#include <QCoreApplication>

#include "foundation/net/http.h"
#include "foundation/net/log_file_interceptor.h"

namespace kx {

RHxc& RHxc::instance() {
    static RHxc holder;
    return holder;
}

Hxc& RHxc::hxc() {
    // Owned by the application object, so the network stack goes down with it, not after it.
    if (!client_) client_ = new Hxc(QCoreApplication::instance());
    std::optional<QString> base = Http::getBaseUrl ? Http::getBaseUrl() : std::nullopt;
    client_->baseUrl = base.value_or(QString());
    HxcInterceptor* log = &LogFileInterceptor::instance();
    client_->interceptors.removeAll(log);
    client_->interceptors.append(log);
    return *client_;
}

}  // namespace kx

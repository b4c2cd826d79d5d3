#pragma once

#include <QPointer>

#include "foundation/net/hxc.h"

namespace kx {

// Holder of the application's one HTTP client.
class RHxc {
public:
    static RHxc& instance();

    // The client, made on first use with 10 s time-outs. Every call points it at the current
    // `Http::getBaseUrl` and puts the log interceptor last in its list, exactly once.
    Hxc& hxc();

private:
    RHxc() = default;
    QPointer<Hxc> client_;
};

inline RHxc& rHxc() {
    return RHxc::instance();
}

}  // namespace kx

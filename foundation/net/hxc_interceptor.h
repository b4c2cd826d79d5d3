#pragma once

#include "foundation/net/hxc_exception.h"
#include "foundation/net/hxc_request_options.h"
#include "foundation/net/hxc_response.h"

namespace kx {

// A hook on every exchange of a client, called in the client's list order. A request hook may
// add headers; the others observe and pass on.
class HxcInterceptor {
public:
    virtual ~HxcInterceptor() = default;
    virtual void onRequest(HxcRequestOptions& options) { (void)options; }
    virtual void onResponse(const HxcResponse& response) { (void)response; }
    virtual void onError(const HxcException& error) { (void)error; }
};

}  // namespace kx

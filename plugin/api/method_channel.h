#pragma once

#include <functional>
#include <memory>
#include <string>

#include "plugin/api/binary_messenger.h"
#include "plugin/api/method_call.h"
#include "plugin/api/method_result.h"

namespace kx {

// A named channel of method calls over the messenger, encoded with the standard method codec.
class MethodChannel {
public:
    using MethodCallHandler =
        std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

    MethodChannel(const BinaryMessenger& messenger, std::string name)
        : m_messenger(messenger), m_name(std::move(name)) {}

    const std::string& name() const { return m_name; }

    // The handler stays installed with the host after this object is gone. A call that cannot be decoded
    // is answered as not implemented without reaching it.
    void setMethodCallHandler(MethodCallHandler handler) const;

private:
    BinaryMessenger m_messenger;
    std::string m_name;
};

}  // namespace kx

#pragma once

#include <string>

#include "plugin/api/encodable_value.h"

namespace kx {

// The one answer to a method call. Only the first answer counts; later ones are ignored.
class MethodResult {
public:
    virtual ~MethodResult() = default;

    void success(const EncodableValue& result = {}) { successInternal(result); }
    void error(const std::string& code, const std::string& message = {}, const EncodableValue& details = {}) {
        errorInternal(code, message, details);
    }
    void notImplemented() { notImplementedInternal(); }

protected:
    virtual void successInternal(const EncodableValue& result) = 0;
    virtual void errorInternal(const std::string& code, const std::string& message,
                               const EncodableValue& details) = 0;
    virtual void notImplementedInternal() = 0;
};

}  // namespace kx

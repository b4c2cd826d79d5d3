#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin/api/encodable_value.h"
#include "plugin/api/method_call.h"

namespace kx {

// The answer to one method call, as the caller reads it back.
struct MethodEnvelope {
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    EncodableValue result;
    std::string errorCode;
    std::string errorMessage;
    EncodableValue errorDetails;
};

// A method call is its name followed by its arguments. An answer is 0 and the result, or 1 and the error
// code, message (null when empty) and details; no bytes at all mean the method is not implemented.
class StandardMethodCodec {
public:
    static std::vector<uint8_t> encodeMethodCall(const MethodCall& call);
    static std::optional<MethodCall> decodeMethodCall(const uint8_t* data, size_t size);

    static std::vector<uint8_t> encodeSuccessEnvelope(const EncodableValue& result = {});
    static std::vector<uint8_t> encodeErrorEnvelope(const std::string& code, const std::string& message = {},
                                                    const EncodableValue& details = {});
    // Nothing when the bytes are neither empty nor one well-formed envelope.
    static std::optional<MethodEnvelope> decodeEnvelope(const uint8_t* data, size_t size);
    static std::optional<MethodEnvelope> decodeEnvelope(const std::vector<uint8_t>& bytes) {
        return decodeEnvelope(bytes.data(), bytes.size());
    }
};

}  // namespace kx

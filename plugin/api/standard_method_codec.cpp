/*
 * Packs method calls and their answers into single messages made of several values in a row. The
 * parts share one buffer when written and one reader when read, which keeps the alignment of
 * doubles consistent across them. Decoding accepts a message if all its parts are present, have
 * the expected kinds and use up the bytes exactly.
 */
#include "plugin/api/standard_method_codec.h"

#include "plugin/api/standard_message_codec.h"

namespace kx {

namespace {

constexpr uint8_t kSuccess = 0;
constexpr uint8_t kError = 1;

}  // namespace

std::vector<uint8_t> StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
    std::vector<uint8_t> out;
    StandardMessageCodec::writeValue(out, EncodableValue(call.methodName()));
    // Null arguments still take a byte, so a name with nothing after it does not decode. After the
    // name "ab", which fills bytes 0 to 3, a double has its type at 4, padding at 5 to 7 and its
    // value at 8.
    StandardMessageCodec::writeValue(out, call.arguments());
    return out;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const uint8_t* data, size_t size) {
    StandardMessageCodec::Reader reader(data, size);
    auto name = reader.readValue();
    if (!name || !name->is<std::string>()) return std::nullopt;
    auto arguments = reader.readValue();
    if (!arguments || !reader.atEnd()) return std::nullopt;
    return MethodCall(name->get<std::string>(), std::move(*arguments));
}

std::vector<uint8_t> StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result) {
    // The tag goes in first because it counts towards alignment: a double result has its type at 1
    // and its value at 8.
    std::vector<uint8_t> out{kSuccess};
    StandardMessageCodec::writeValue(out, result);
    return out;
}

std::vector<uint8_t> StandardMethodCodec::encodeErrorEnvelope(const std::string& code,
                                                              const std::string& message,
                                                              const EncodableValue& details) {
    std::vector<uint8_t> out{kError};
    StandardMessageCodec::writeValue(out, EncodableValue(code));
    StandardMessageCodec::writeValue(out, message.empty() ? EncodableValue() : EncodableValue(message));
    StandardMessageCodec::writeValue(out, details);
    return out;
}

std::optional<MethodEnvelope> StandardMethodCodec::decodeEnvelope(const uint8_t* data, size_t size) {
    MethodEnvelope envelope;
    // The envelope's default kind is NotImplemented, which is what an empty answer means.
    if (size == 0) return envelope;

    StandardMessageCodec::Reader reader(data, size);
    uint8_t tag = 0;
    // This cannot fail, as size is at least 1 here.
    reader.readByte(tag);
    if (tag == kSuccess) {
        auto result = reader.readValue();
        if (!result || !reader.atEnd()) return std::nullopt;
        envelope.kind = MethodEnvelope::Kind::Success;
        envelope.result = std::move(*result);
        return envelope;
    }
    if (tag != kError) return std::nullopt;

    auto code = reader.readValue();
    // Each part is read only if the one before it was, so testing details below covers all three.
    auto message = code ? reader.readValue() : std::nullopt;
    auto details = message ? reader.readValue() : std::nullopt;
    if (!details || !reader.atEnd()) return std::nullopt;
    if (!code->is<std::string>()) return std::nullopt;
    if (!message->isNull() && !message->is<std::string>()) return std::nullopt;
    envelope.kind = MethodEnvelope::Kind::Error;
    envelope.errorCode = code->get<std::string>();
    // A null message leaves errorMessage empty, mirroring how an empty one is encoded.
    if (!message->isNull()) envelope.errorMessage = message->get<std::string>();
    envelope.errorDetails = std::move(*details);
    return envelope;
}

}  // namespace kx

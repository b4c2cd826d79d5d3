/*
 * Adapts a byte message handler to a method call handler. An incoming message is decoded, handed
 * on with a result object that owns the reply, and the answer is encoded into an envelope when it
 * is given.
 */
#include "plugin/api/method_channel.h"

#include <utility>

#include "plugin/api/standard_method_codec.h"

namespace kx {

namespace {

class EnvelopeMethodResult : public MethodResult {
public:
    explicit EnvelopeMethodResult(BinaryReply reply) : m_reply(std::move(reply)) {}

protected:
    void successInternal(const EncodableValue& result) override {
        // Checked before encoding, so a late second answer costs no work.
        if (!m_reply.answered()) m_reply.send(StandardMethodCodec::encodeSuccessEnvelope(result));
    }
    void errorInternal(const std::string& code, const std::string& message,
                       const EncodableValue& details) override {
        if (!m_reply.answered())
            m_reply.send(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
    }
    // No check is needed here, as send ignores a reply already answered.
    void notImplementedInternal() override { m_reply.send({}); }

private:
    BinaryReply m_reply;
};

}  // namespace

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    // Wrapped in the lambda below, an empty handler would look like a real one and the channel
    // would not be removed.
    if (!handler) {
        m_messenger.setMessageHandler(m_name, {});
        return;
    }
    m_messenger.setMessageHandler(
        m_name, [handler = std::move(handler)](const uint8_t* message, size_t size, BinaryReply reply) {
            auto call = StandardMethodCodec::decodeMethodCall(message, size);
            if (!call) return;  // the reply answers "not implemented" as it goes
            // The handler may keep the result and answer later; destroying it unanswered sends the
            // empty reply.
            handler(*call, std::make_unique<EnvelopeMethodResult>(std::move(reply)));
        });
}

}  // namespace kx

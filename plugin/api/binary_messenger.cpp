#include "plugin/api/binary_messenger.h"

#include <memory>
#include <utility>

namespace kx {

namespace {

struct HandlerBox {
    const KxPluginHostApi* api;
    std::shared_ptr<BinaryMessenger::MessageHandler> handler;
};

void onMessage(const uint8_t* message, size_t size, KxPluginResponse* response, void* userData) {
    // Copied first: the handler may replace itself, and the host then releases the box while we run.
    const HandlerBox box = *static_cast<HandlerBox*>(userData);
    BinaryReply reply(box.api, response);
    try {
        (*box.handler)(message, size, std::move(reply));
    } catch (...) {
        // Nothing may unwind into the host; an unanswered reply still answers when it is destroyed.
    }
}

void releaseBox(void* userData) {
    delete static_cast<HandlerBox*>(userData);
}

}  // namespace

BinaryReply::BinaryReply(BinaryReply&& other) noexcept
    : m_api(other.m_api), m_response(std::exchange(other.m_response, nullptr)) {}

BinaryReply& BinaryReply::operator=(BinaryReply&& other) noexcept {
    if (this != &other) {
        if (m_response) m_api->send_response(m_response, nullptr, 0);
        m_api = other.m_api;
        m_response = std::exchange(other.m_response, nullptr);
    }
    return *this;
}

BinaryReply::~BinaryReply() {
    if (m_response) m_api->send_response(m_response, nullptr, 0);
}

void BinaryReply::send(const std::vector<uint8_t>& bytes) {
    if (!m_response) return;
    m_api->send_response(std::exchange(m_response, nullptr), bytes.data(), bytes.size());
}

void BinaryMessenger::setMessageHandler(const std::string& channel, MessageHandler handler) const {
    if (!handler) {
        m_api->set_message_handler(m_host, channel.c_str(), nullptr, nullptr, nullptr);
        return;
    }
    auto* box = new HandlerBox{m_api, std::make_shared<MessageHandler>(std::move(handler))};
    m_api->set_message_handler(m_host, channel.c_str(), &onMessage, box, &releaseBox);
}

}  // namespace kx

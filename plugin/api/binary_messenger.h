#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/api/kx_plugin_registrar.h"

namespace kx {

// The answer handle of one message. It answers at most once; dropped unanswered, it answers with no bytes
// (not implemented) so the sender is never left waiting.
class BinaryReply {
public:
    BinaryReply(const KxPluginHostApi* api, KxPluginResponse* response) : m_api(api), m_response(response) {}
    BinaryReply(BinaryReply&& other) noexcept;
    BinaryReply& operator=(BinaryReply&& other) noexcept;
    BinaryReply(const BinaryReply&) = delete;
    BinaryReply& operator=(const BinaryReply&) = delete;
    ~BinaryReply();

    void send(const std::vector<uint8_t>& bytes);
    bool answered() const { return m_response == nullptr; }

private:
    const KxPluginHostApi* m_api;
    KxPluginResponse* m_response;
};

// The host's message routing as seen from a plug-in: one handler per channel name.
class BinaryMessenger {
public:
    using MessageHandler = std::function<void(const uint8_t* message, size_t size, BinaryReply reply)>;

    BinaryMessenger(const KxPluginHostApi* api, void* host) : m_api(api), m_host(host) {}

    // An empty handler removes the channel's handler.
    void setMessageHandler(const std::string& channel, MessageHandler handler) const;

private:
    const KxPluginHostApi* m_api;
    void* m_host;
};

}  // namespace kx

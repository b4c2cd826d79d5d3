/*
 * Plays the application's host for the tests: the plug-in side gets a registrar made of a table of
 * C functions and a pointer back to the FakeHost, and those functions fill the handler map and the
 * plug-in list. send() finds a handler by channel name, calls it on the spot and returns the bytes
 * that sendResponse() stored through the response object. Handlers have to go before plug-ins at
 * teardown, because a handler may hold a raw pointer to its plug-in.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plugin/api/kx_plugin_registrar.h"

// A host in plain C++ that keeps its handlers and plug-ins the way the application's host does and
// delivers messages synchronously, so a test sees the plug-in's answer as soon as it sends.
struct KxPluginResponse {
    // Points at a local variable of send(), so a response must be answered before send() returns.
    std::optional<std::vector<uint8_t>>* answer;
};

namespace kx_test {

class FakeHost {
public:
    FakeHost() : m_registrar{&s_api, this} {}
    // The registrar holds this object's address; a copied registrar would still lead to the
    // original.
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    ~FakeHost() {
        for (auto& [name, handler] : m_handlers) {
            if (handler.release) handler.release(handler.userData);
        }
        m_handlers.clear();
        // Newest plug-in first, the reverse of registration.
        for (auto it = m_plugins.rbegin(); it != m_plugins.rend(); ++it) it->second(it->first);
    }

    KxPluginRegistrarRef registrar() { return &m_registrar; }
    bool hasHandler(const std::string& channel) const { return m_handlers.count(channel) != 0; }
    size_t pluginCount() const { return m_plugins.size(); }

    // The answer's bytes, or nothing when no answer came.
    std::optional<std::vector<uint8_t>> send(const std::string& channel,
                                             const std::vector<uint8_t>& message) {
        std::optional<std::vector<uint8_t>> answer;
        auto it = m_handlers.find(channel);
        // Empty bytes are the encoding of "not implemented"; nullopt is kept for a handler that
        // ran and did not answer.
        if (it == m_handlers.end()) return std::vector<uint8_t>{};
        // A copy, because the handler may replace or remove itself while it runs, which erases the
        // map entry.
        const Handler handler = it->second;
        handler.callback(message.data(), message.size(), new KxPluginResponse{&answer}, handler.userData);
        return answer;
    }

private:
    struct Handler {
        KxPluginMessageCallback callback;
        void* userData;
        KxPluginRelease release;
    };

    static void setMessageHandler(void* host, const char* channel, KxPluginMessageCallback callback,
                                  void* userData, KxPluginRelease release) {
        auto& handlers = static_cast<FakeHost*>(host)->m_handlers;
        auto it = handlers.find(channel);
        if (it != handlers.end()) {
            // The entry leaves the map before its user data is released, so the map never holds a
            // released pointer. A null callback stops after this removal.
            const Handler old = it->second;
            handlers.erase(it);
            if (old.release) old.release(old.userData);
        }
        if (callback) handlers[channel] = Handler{callback, userData, release};
    }

    static void sendResponse(KxPluginResponse* response, const uint8_t* data, size_t size) {
        *response->answer = std::vector<uint8_t>(data, data + size);
        // Answering uses the response up; a second answer through the same pointer would touch
        // freed memory.
        delete response;
    }

    static void addPlugin(void* host, void* plugin, KxPluginRelease destroy) {
        static_cast<FakeHost*>(host)->m_plugins.emplace_back(plugin, destroy);
    }

    static inline const KxPluginHostApi s_api{KX_PLUGIN_API_VERSION, &setMessageHandler, &sendResponse,
                                              &addPlugin};

    KxPluginRegistrar m_registrar;
    std::map<std::string, Handler> m_handlers;
    std::vector<std::pair<void*, KxPluginRelease>> m_plugins;
};

}  // namespace kx_test

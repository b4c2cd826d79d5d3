#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin/api/kx_plugin_registrar.h"
#include "plugin/api/method_call.h"
#include "plugin/api/standard_method_codec.h"

class QLibrary;

namespace kx {

// Opens desktop plug-ins and serves them the C plug-in interface. Messages to a plug-in's channels are
// handled on the host's thread (the UI thread) on a later turn of its event loop, and their answers come
// back there the same way, so no caller ever runs inside a plug-in's handler or vice versa.
class PluginHost : public QObject {
    Q_OBJECT
public:
    using ReplyCallback = std::function<void(const QByteArray& reply)>;
    using MethodReplyCallback = std::function<void(const MethodEnvelope& reply)>;

    explicit PluginHost(QObject* parent = nullptr);
    // Removes every channel handler, then destroys the plug-ins. The libraries stay loaded: code of theirs
    // may still be referenced by work queued elsewhere.
    ~PluginHost() override;

    // Opens the library at an absolute path (never searched for, so nothing planted elsewhere is picked up)
    // and calls its registration export. False, with errorString() set, when either is missing.
    bool load(const QString& absolutePath, const char* registerSymbol);
    QString errorString() const { return m_errorString; }

    bool hasChannel(const QString& channel) const;

    // May be called from any thread. A channel without a handler answers with no bytes (not implemented).
    void send(const QString& channel, const QByteArray& message, ReplyCallback onReply);
    // The same for one method call; an answer that cannot be decoded arrives as the error "malformed_reply".
    void invokeMethod(const QString& channel, const MethodCall& call, MethodReplyCallback onReply);

private:
    struct Handler {
        KxPluginMessageCallback callback = nullptr;
        void* userData = nullptr;
        KxPluginRelease release = nullptr;
    };

    static const KxPluginHostApi* hostApi();
    static void setMessageHandler(void* host, const char* channel, KxPluginMessageCallback callback,
                                  void* userData, KxPluginRelease release);
    static void sendResponse(KxPluginResponse* response, const uint8_t* data, size_t size);
    static void addPlugin(void* host, void* plugin, KxPluginRelease destroy);

    void dispatch(const std::string& channel, const QByteArray& message, ReplyCallback onReply);

    KxPluginRegistrar m_registrar;
    std::vector<std::unique_ptr<QLibrary>> m_libraries;
    std::map<std::string, Handler> m_handlers;
    std::vector<std::pair<void*, KxPluginRelease>> m_plugins;
    bool m_shuttingDown = false;
    QString m_errorString;
};

// The file name of a plug-in library on this platform ("libkx_plugin_plugin.so", "kx_plugin_plugin.dll").
QString pluginLibraryFileName(const QString& baseName);

// Opens the application's desktop plug-ins from the application's own folder, registers them with a new
// host owned by parent, and logs the platform version the plug-in answers. Call once the application
// object exists; a missing plug-in is logged and start-up goes on without it.
PluginHost* loadDesktopPlugins(QObject* parent);

}  // namespace kx

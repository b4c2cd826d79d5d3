/*
 * Loads plug-in libraries and carries messages to them and answers back over named channels,
 * through a table of C functions. A call is encoded, queued on the host's thread and dispatched to
 * the channel's handler; the answer returns through sendResponse and is queued once more. Each
 * response handle is created by dispatch and deleted by sendResponse, so a handler may answer it
 * only once, at once or later.
 */
#include "app/plugin_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMetaObject>
#include <QPointer>

#include "foundation/log/l.h"

// One pending answer. Defined by the host alone; the plug-in only passes the handle back.
struct KxPluginResponse {
    // A plug-in may answer after the host is gone; this then reads null and the answer is dropped.
    QPointer<kx::PluginHost> host;
    kx::PluginHost::ReplyCallback onReply;
};

namespace kx {

// The registrar carries this as the opaque host pointer, which the static functions cast back.
PluginHost::PluginHost(QObject* parent) : QObject(parent), m_registrar{hostApi(), this} {}

PluginHost::~PluginHost() {
    // Set before any plug-in code runs below, so a handler registered during the teardown is
    // refused and its user data released at once.
    m_shuttingDown = true;
    // Moved out first, so a release function that calls back into the host cannot disturb the
    // loop.
    auto handlers = std::exchange(m_handlers, {});
    for (auto& [channel, handler] : handlers) {
        if (handler.release) handler.release(handler.userData);
    }
    // Last registered, first destroyed, as a plug-in may rely on one registered before it.
    for (auto it = m_plugins.rbegin(); it != m_plugins.rend(); ++it) it->second(it->first);
    m_plugins.clear();
    // QLibrary does not unload on destruction, which is what we want.
}

bool PluginHost::load(const QString& absolutePath, const char* registerSymbol) {
    m_errorString.clear();
    // QLibrary would also search the system's library folders for a relative name; an absolute
    // path settles which file is loaded.
    if (!QDir::isAbsolutePath(absolutePath)) {
        m_errorString = QStringLiteral("not an absolute path: %1").arg(absolutePath);
        return false;
    }
    auto library = std::make_unique<QLibrary>(absolutePath);
    if (!library->load()) {
        m_errorString = library->errorString();
        return false;
    }
    auto registerFunction = reinterpret_cast<KxPluginRegisterFunction>(library->resolve(registerSymbol));
    if (!registerFunction) {
        m_errorString = library->errorString();
        library->unload();  // nothing of it ran, so nothing can point into it
        return false;
    }
    // Kept from here on, since the callbacks it registers point into its code.
    m_libraries.push_back(std::move(library));
    // Its outcome is not looked at: true means that it ran, not that a channel exists, which
    // hasChannel tells.
    registerFunction(&m_registrar);
    return true;
}

bool PluginHost::hasChannel(const QString& channel) const {
    return m_handlers.count(channel.toStdString()) != 0;
}

void PluginHost::send(const QString& channel, const QByteArray& message, ReplyCallback onReply) {
    // Queued even on the host's own thread, so onReply never runs before send returns. Calls still
    // waiting when the host is destroyed are dropped without a reply.
    QMetaObject::invokeMethod(
        this,
        [this, channel = channel.toStdString(), message, onReply]() { dispatch(channel, message, onReply); },
        Qt::QueuedConnection);
}

void PluginHost::invokeMethod(const QString& channel, const MethodCall& call, MethodReplyCallback onReply) {
    const auto encoded = StandardMethodCodec::encodeMethodCall(call);
    const QByteArray message(reinterpret_cast<const char*>(encoded.data()),
                             static_cast<qsizetype>(encoded.size()));
    send(channel, message, [onReply](const QByteArray& reply) {
        if (!onReply) return;
        auto envelope = StandardMethodCodec::decodeEnvelope(
            reinterpret_cast<const uint8_t*>(reply.constData()), static_cast<size_t>(reply.size()));
        // A reply that cannot be decoded becomes an error envelope, so the caller is still called
        // back and has to check the kind.
        if (!envelope) {
            envelope = MethodEnvelope{};
            envelope->kind = MethodEnvelope::Kind::Error;
            envelope->errorCode = "malformed_reply";
        }
        onReply(*envelope);
    });
}

void PluginHost::dispatch(const std::string& channel, const QByteArray& message, ReplyCallback onReply) {
    // Passed through the C interface as a bare pointer; it stays allocated until sendResponse
    // takes it back.
    auto* response = new KxPluginResponse{this, std::move(onReply)};
    const auto it = m_handlers.find(channel);
    if (it == m_handlers.end()) {
        // An unknown channel gets an empty reply by the usual path, so the caller does not wait
        // for ever.
        sendResponse(response, nullptr, 0);
        return;
    }
    // A copy: the handler may replace itself while it runs.
    const Handler handler = it->second;
    // The bytes belong to the queued call; a handler that answers later must copy what it needs.
    handler.callback(reinterpret_cast<const uint8_t*>(message.constData()),
                     static_cast<size_t>(message.size()), response, handler.userData);
}

void PluginHost::setMessageHandler(void* host, const char* channel, KxPluginMessageCallback callback,
                                   void* userData, KxPluginRelease release) {
    auto* self = static_cast<PluginHost*>(host);
    if (!channel || self->m_shuttingDown) {
        // A refused registration releases the user data as well, so the plug-in has handed it over
        // either way.
        if (callback && release) release(userData);
        return;
    }
    const auto it = self->m_handlers.find(channel);
    if (it != self->m_handlers.end()) {
        const Handler old = it->second;
        // Erased before the release runs, so a release function that calls back in no longer finds
        // the old handler.
        self->m_handlers.erase(it);
        if (old.release) old.release(old.userData);
    }
    // A null callback just removes the channel's handler.
    if (callback) self->m_handlers[channel] = Handler{callback, userData, release};
}

void PluginHost::sendResponse(KxPluginResponse* response, const uint8_t* data, size_t size) {
    // Takes ownership first, so the handle is freed on every way out.
    const std::unique_ptr<KxPluginResponse> owned(response);
    if (!owned || !owned->host || !owned->onReply) return;
    // Copies the bytes, so the plug-in may free its buffer after the call. Null data makes an
    // empty reply whatever the size says.
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(data ? size : 0));
    QMetaObject::invokeMethod(
        owned->host.data(), [onReply = owned->onReply, reply]() { onReply(reply); }, Qt::QueuedConnection);
}

void PluginHost::addPlugin(void* host, void* plugin, KxPluginRelease destroy) {
    // The destructor calls destroy on each entry, so a pair lacking either part is not kept.
    if (!plugin || !destroy) return;
    static_cast<PluginHost*>(host)->m_plugins.emplace_back(plugin, destroy);
}

const KxPluginHostApi* PluginHost::hostApi() {
    // One table serves all hosts; what belongs to a single host travels in the host pointer.
    static const KxPluginHostApi api{KX_PLUGIN_API_VERSION, &setMessageHandler, &sendResponse, &addPlugin};
    return &api;
}

// On Linux "kx_plugin_plugin" becomes "libkx_plugin_plugin.so"; Windows adds no prefix.
QString pluginLibraryFileName(const QString& baseName) {
#if defined(Q_OS_WIN)
    return baseName + QStringLiteral(".dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("lib") + baseName + QStringLiteral(".dylib");
#else
    return QStringLiteral("lib") + baseName + QStringLiteral(".so");
#endif
}

PluginHost* loadDesktopPlugins(QObject* parent) {
    auto* host = new PluginHost(parent);
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .absoluteFilePath(pluginLibraryFileName("kx_plugin_plugin"));
    if (!host->load(path, "KxPluginCApiRegisterWithRegistrar")) {
        L::w(QStringLiteral("Desktop plug-in not loaded: ") + host->errorString());
        // The host is returned even when loading failed, so the caller never gets null; the parent
        // owns it.
        return host;
    }
    host->invokeMethod(
        QStringLiteral("kx_plugin"), MethodCall("getPlatformVersion"), [](const MethodEnvelope& reply) {
            if (reply.kind == MethodEnvelope::Kind::Success && reply.result.is<std::string>()) {
                L::i(QStringLiteral("Platform version: ") +
                     QString::fromStdString(reply.result.get<std::string>()));
            } else {
                L::w(QStringLiteral("Platform version not answered"));
            }
        });
    return host;
}

}  // namespace kx

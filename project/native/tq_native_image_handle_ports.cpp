/*
 * Matches replies posted by the native library to the calls waiting for them. A call files its
 * handler under a new port; post copies the reply and queues it to the thread the ports object
 * lives on, where deliver takes the handler out and runs it. The mutex guards the pending map and
 * is released before a handler runs, so a handler may itself open or close ports.
 */
#include "project/native/tq_native_image_handle_ports.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "foundation/log/l.h"

namespace kx {

// Null until instance() first runs; post reads this instead of calling instance(), so a library
// thread never creates the object.
std::atomic<TqNativeImageHandlePorts*> TqNativeImageHandlePorts::s_instance{nullptr};

// Moved to the application's thread, so queued replies arrive there even if another thread came
// first to instance().
TqNativeImageHandlePorts::TqNativeImageHandlePorts() {
    if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

TqNativeImageHandlePorts& TqNativeImageHandlePorts::instance() {
    static TqNativeImageHandlePorts* ports = [] {
        // Lives as long as the process: the library may post until the very end.
        auto* created = new TqNativeImageHandlePorts();
        s_instance.store(created, std::memory_order_release);
        return created;
    }();
    return *ports;
}

qint64 TqNativeImageHandlePorts::open(Handler handler) {
    std::lock_guard lock(mutex_);
    // Numbers are not reused, so a late reply to a closed port cannot reach a newer call.
    const qint64 port = ++nextPort_;
    pending_.emplace(port, std::move(handler));
    return port;
}

void TqNativeImageHandlePorts::close(qint64 port) {
    std::lock_guard lock(mutex_);
    pending_.erase(port);
}

bool TqNativeImageHandlePorts::post(int64_t port, const TqReplyMessage* message) {
    TqNativeImageHandlePorts* self = s_instance.load(std::memory_order_acquire);
    if (!self || !message) {
        L::e(QStringLiteral("reply for port %1 dropped: no reply ports").arg(port));
        return false;
    }
    {
        std::lock_guard lock(self->mutex_);
        // An early check that saves copying the payload; deliver looks again, since the port may
        // be closed or answered before the queued reply runs.
        if (!self->pending_.count(port)) {
            L::e(QStringLiteral("reply for unknown port %1 dropped").arg(port));
            return false;
        }
    }
    TqNativeReply reply;
    reply.action = message->action;
    reply.payloadKind = message->payload_kind;
    reply.integer = message->integer;
    // Copied now because delivery happens after this function returns. A null text pointer leaves
    // an empty string with the text kind kept.
    if (message->payload_kind == TQ_PAYLOAD_TEXT && message->text) {
        reply.text = QString::fromUtf8(message->text, static_cast<qsizetype>(message->length));
    } else if (message->payload_kind == TQ_PAYLOAD_BYTES && message->bytes) {
        reply.bytes = QByteArray(reinterpret_cast<const char*>(message->bytes),
                                 static_cast<qsizetype>(message->length));
    }
    const bool queued = QMetaObject::invokeMethod(
        self, [self, port, reply = std::move(reply)] { self->deliver(port, reply); }, Qt::QueuedConnection);
    if (queued) return true;
    // Without an event loop to carry it the reply is lost; fail the call here rather than leave its
    // future waiting forever.
    L::e(QStringLiteral("reply for port %1 could not be queued to the UI thread").arg(port));
    // Taken out under the lock, so the handler runs at most once, here on the posting thread.
    Handler handler;
    {
        std::lock_guard lock(self->mutex_);
        const auto it = self->pending_.find(port);
        if (it == self->pending_.end()) return false;
        handler = std::move(it->second);
        self->pending_.erase(it);
    }
    TqNativeReply failure;
    failure.action = TQ_ACTION_FAILURE;
    failure.payloadKind = TQ_PAYLOAD_TEXT;
    failure.text = QStringLiteral("tq_image_handle reply could not be delivered");
    handler(failure);
    return false;
}

void TqNativeImageHandlePorts::deliver(qint64 port, const TqNativeReply& reply) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        const auto it = pending_.find(port);
        if (it == pending_.end()) {
            L::e(QStringLiteral("second reply for port %1 dropped").arg(port));
            return;
        }
        handler = std::move(it->second);
        pending_.erase(it);
    }
    handler(reply);
}

}  // namespace kx

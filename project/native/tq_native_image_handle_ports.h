#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "image_library/tq_image_handle.h"

namespace kx {

// One reply of the library, copied out of the library's memory.
struct TqNativeReply {
    int action = -1;
    int payloadKind = TQ_PAYLOAD_NONE;
    qint64 integer = 0;
    QString text;
    QByteArray bytes;
};

// One-shot reply ports. The library posts from its worker threads; each reply is handed to the UI
// thread, where its port finds the waiting call.
class TqNativeImageHandlePorts : public QObject {
public:
    using Handler = std::function<void(const TqNativeReply&)>;

    // Created on first use; call it first on the UI thread (the binding does when it is built).
    static TqNativeImageHandlePorts& instance();

    // A fresh port whose one reply goes to `handler` on the UI thread.
    qint64 open(Handler handler);
    // Forgets a port whose call never reached the library.
    void close(qint64 port);

    // The posting function the library is given. Answers false, and logs, for a reply that cannot be
    // delivered, so a lost answer never goes unnoticed.
    static bool post(int64_t port, const TqReplyMessage* message);

private:
    TqNativeImageHandlePorts();
    void deliver(qint64 port, const TqNativeReply& reply);

    static std::atomic<TqNativeImageHandlePorts*> s_instance;
    std::mutex mutex_;
    std::unordered_map<qint64, Handler> pending_;
    qint64 nextPort_ = 0;
};

}  // namespace kx

#pragma once

#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>
#include <type_traits>

#include "project/native/tq_native_image_handle.h"
#include "project/native/tq_native_image_handle_ports.h"
#include "project/native/tq_native_image_handle_wire.h"

namespace kx {

// Runs calls of the library: converts arguments into its buffer records, mints a reply port per
// call and turns the reply into the call's future. One exists per process at a time.
class TqNativeImageHandlePlatform {
public:
    // Throws TqNativeImageHandleException when another one exists.
    explicit TqNativeImageHandlePlatform(std::unique_ptr<TqNativeImageHandleWire> wire);
    ~TqNativeImageHandlePlatform();
    TqNativeImageHandlePlatform(const TqNativeImageHandlePlatform&) = delete;
    TqNativeImageHandlePlatform& operator=(const TqNativeImageHandlePlatform&) = delete;

    TqNativeImageHandleWire& inner() { return *wire_; }

    // A record made by the library and filled with the bytes; the export it is passed to owns it.
    wire_uint_8_list* api2wire_uint_8_list(const QByteArray& bytes);
    wire_uint_8_list* api2wire_String(const QString& text);

    // Calls `call` with a fresh port (the export returns at once) and answers the future that the
    // port's reply completes: action 0 with the converted value, anything else as a failure.
    // T is QString, QByteArray or qint64.
    template <typename T>
    QFuture<T> executeNormal(const std::function<void(qint64 port)>& call);

private:
    template <typename T>
    static T convertReply(const TqNativeReply& reply);

    std::unique_ptr<TqNativeImageHandleWire> wire_;
};

template <typename T>
T TqNativeImageHandlePlatform::convertReply(const TqNativeReply& reply) {
    if constexpr (std::is_same_v<T, QString>) {
        if (reply.payloadKind == TQ_PAYLOAD_TEXT) return reply.text;
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        if (reply.payloadKind == TQ_PAYLOAD_BYTES) return reply.bytes;
    } else {
        static_assert(std::is_same_v<T, qint64>);
        if (reply.payloadKind == TQ_PAYLOAD_INTEGER) return reply.integer;
    }
    throw TqNativeImageHandleException(QStringLiteral("tq_image_handle replied an unexpected kind of value"));
}

template <typename T>
QFuture<T> TqNativeImageHandlePlatform::executeNormal(const std::function<void(qint64 port)>& call) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    const qint64 port = TqNativeImageHandlePorts::instance().open([promise](const TqNativeReply& reply) {
        try {
            if (reply.action == TQ_ACTION_SUCCESS) {
                promise->addResult(convertReply<T>(reply));
            } else if (reply.action == TQ_ACTION_FAILURE) {
                throw TqNativeImageHandleException(reply.text);
            } else {
                throw TqNativeImageHandleException(
                    QStringLiteral("tq_image_handle replied action %1").arg(reply.action));
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    try {
        call(port);
    } catch (...) {
        TqNativeImageHandlePorts::instance().close(port);
        throw;
    }
    return future;
}

}  // namespace kx

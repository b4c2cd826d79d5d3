/*
 * Keeps the native binding to one per process and copies Qt bytes and text into records the
 * library allocates. Building the platform also creates the reply ports, so they exist before any
 * call is made.
 */
#include "project/native/tq_native_image_handle_platform.h"

#include <atomic>
#include <cstring>
#include <limits>

namespace kx {

namespace {
std::atomic<bool> g_platformExists{false};
}

TqNativeImageHandlePlatform::TqNativeImageHandlePlatform(std::unique_ptr<TqNativeImageHandleWire> wire)
    : wire_(std::move(wire)) {
    // Testing and setting in one atomic step lets just one of two racing constructors through. The
    // loser's destructor does not run, so the winner's flag stays set.
    if (g_platformExists.exchange(true)) {
        throw TqNativeImageHandleException(
            QStringLiteral("TqNativeImageHandlePlatform already exists in this process"));
    }
    // Replies are delivered on the thread that builds the binding: the UI thread.
    TqNativeImageHandlePorts::instance();
}

TqNativeImageHandlePlatform::~TqNativeImageHandlePlatform() {
    g_platformExists.store(false);
}

wire_uint_8_list* TqNativeImageHandlePlatform::api2wire_uint_8_list(const QByteArray& bytes) {
    // Checked before the narrowing below, where 2147483648 bytes would turn into a negative
    // length.
    if (bytes.size() > std::numeric_limits<int32_t>::max()) {
        throw TqNativeImageHandleException(QStringLiteral("byte list too long for tq_image_handle"));
    }
    wire_uint_8_list* record = wire_->new_uint_8_list_0()(static_cast<int32_t>(bytes.size()));
    if (!record)
        throw TqNativeImageHandleException(QStringLiteral("tq_image_handle could not allocate a byte list"));
    if (!bytes.isEmpty()) std::memcpy(record->ptr, bytes.constData(), static_cast<size_t>(bytes.size()));
    return record;
}

wire_uint_8_list* TqNativeImageHandlePlatform::api2wire_String(const QString& text) {
    return api2wire_uint_8_list(text.toUtf8());
}

}  // namespace kx

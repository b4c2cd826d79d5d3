/*
 * Turns the typed image operations into calls of a native library's C exports. Each operation
 * fetches its export, copies its pixels, if it takes any, into a record made by the library, and
 * passes executeNormal a closure that makes the call with a fresh reply port. The reply comes back
 * through the posting function registered in the constructor and completes the returned future.
 * Export lookup and record building happen before the port is opened, so their failures are thrown
 * to the caller instead of ending up in the future.
 */
#include "project/native/tq_native_image_handle_impl.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include "foundation/log/l.h"

namespace kx {

namespace {

// The library takes 32-bit sizes; a negative one would read as a huge size there, so it is sent as
// is and the library's size check answers the failure.
uint32_t size32(int value) {
    // The conversion wraps modulo 2^32: -1 goes out as 4294967295, while 0 and positive values
    // keep their value.
    return static_cast<uint32_t>(value);
}

}  // namespace

// The platform is built first and throws if another one exists, so a second binding never gets as
// far as registering. If the registration below throws, platform_ is already a complete member and
// is destroyed, which frees the process-wide slot for a later attempt.
TqNativeImageHandleImpl::TqNativeImageHandleImpl(TqNativeImageHandleWire::Lookup lookup)
    : platform_(std::make_unique<TqNativeImageHandlePlatform>(
          std::make_unique<TqNativeImageHandleWire>(std::move(lookup)))) {
    platform_->inner().tq_store_post_message()(&TqNativeImageHandlePorts::post);
}

QString TqNativeImageHandleImpl::libraryPath() {
#if defined(Q_OS_WIN)
    const QString fileName = QStringLiteral("tq_image_handle.dll");
#elif defined(Q_OS_MACOS)
    const QString fileName = QStringLiteral("libtq_image_handle.dylib");
#else
    const QString fileName = QStringLiteral("libtq_image_handle.so");
#endif
    // Built from the executable's directory, so the working directory has no influence; the
    // QCoreApplication must exist before this is called.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(fileName);
}

// Loads the library on the first successful call and reuses it afterwards. A second call while an
// earlier binding is alive still throws, because the platform allows one at a time; after that
// binding is destroyed, a new one can be opened on the same loaded library.
std::unique_ptr<TqNativeImageHandleImpl> TqNativeImageHandleImpl::open() {
    const QString path = libraryPath();
    // Kept for the life of the process: the library's workers may still post replies at exit.
    static QLibrary* library = nullptr;
    if (!library) {
        auto* opened = new QLibrary(path);
        if (!opened->load()) {
            // Copied out before the QLibrary that holds the error text is deleted.
            const QString error = opened->errorString();
            delete opened;
            L::e(QStringLiteral("cannot load %1: %2").arg(path, error));
            throw TqNativeImageHandleException(QStringLiteral("cannot load %1: %2").arg(path, error));
        }
        // Stored once the load has succeeded, so a failed attempt leaves the pointer null and the
        // next call tries again.
        library = opened;
    }
    QLibrary* lib = library;
    // The lookup keeps a plain pointer, which stays valid because a loaded QLibrary is never
    // deleted here.
    return std::make_unique<TqNativeImageHandleImpl>([lib](const char* name) { return lib->resolve(name); });
}

QFuture<QString> TqNativeImageHandleImpl::helloWorld() {
    const auto fn = platform_->inner().wire_hello_world();
    return platform_->executeNormal<QString>([fn](qint64 port) { fn(port); });
}

QFuture<qint64> TqNativeImageHandleImpl::addInt() {
    const auto fn = platform_->inner().wire_add_int();
    // The operands are fixed at 10 and 20; the caller supplies none.
    return platform_->executeNormal<qint64>([fn](qint64 port) { fn(port, 10, 20); });
}

// Each method looks its export up before it makes any buffer record: a missing export then throws
// without leaving records behind that only the library could release.

QFuture<QByteArray> TqNativeImageHandleImpl::bitmapDither(const QByteArray& pixels, int width, int height,
                                                          double contrast, double brightness, bool invert) {
    const auto fn = platform_->inner().wire_bitmapDither();
    // The pixels are copied here, so the caller may change or drop its array as soon as the method
    // returns.
    wire_uint_8_list* px = platform_->api2wire_uint_8_list(pixels);
    return platform_->executeNormal<QByteArray>([=](qint64 port) {
        // The last two arguments are constants callers cannot set, and the doubles are narrowed to
        // the float the export takes.
        fn(port, px, size32(width), size32(height), static_cast<float>(contrast),
           static_cast<float>(brightness), invert, 8, 1.0f);
    });
}

QFuture<QByteArray> TqNativeImageHandleImpl::bitmapPrint(const QByteArray& pixels, int width, int height,
                                                         int level) {
    const auto fn = platform_->inner().wire_bitmapPrint();
    wire_uint_8_list* px = platform_->api2wire_uint_8_list(pixels);
    // The level is passed on unchanged; 128 and 16.0f are the same for every call.
    return platform_->executeNormal<QByteArray>(
        [=](qint64 port) { fn(port, px, size32(width), size32(height), level, 128, 16.0f); });
}

QFuture<QByteArray> TqNativeImageHandleImpl::bitmapRelief(const QByteArray& pixels, int width, int height,
                                                          int strength, double threshold, bool invert) {
    const auto fn = platform_->inner().wire_bitmapRelief();
    wire_uint_8_list* px = platform_->api2wire_uint_8_list(pixels);
    return platform_->executeNormal<QByteArray>([=](qint64 port) {
        fn(port, px, size32(width), size32(height), strength, static_cast<float>(threshold), invert);
    });
}

QFuture<QString> TqNativeImageHandleImpl::bitmapOutline(const QByteArray& pixels, int xOffset, int yBase,
                                                        int width, int height, int span, bool outerOnly) {
    const auto fn = platform_->inner().wire_bitmapOutline();
    wire_uint_8_list* px = platform_->api2wire_uint_8_list(pixels);
    // The offsets keep their sign, as they may be negative; the two sizes alone go through size32.
    // The reply must be text, or the future ends with an exception.
    return platform_->executeNormal<QString>(
        [=](qint64 port) { fn(port, px, xOffset, yBase, size32(width), size32(height), span, outerOnly); });
}

QFuture<QByteArray> TqNativeImageHandleImpl::bitmapTrimEdge(const QByteArray& pixels, int width, int height) {
    const auto fn = platform_->inner().wire_bitmapTrimEdge();
    wire_uint_8_list* px = platform_->api2wire_uint_8_list(pixels);
    // The reply is handed on with its header still in front: a 2 x 1 result is 8 header bytes plus
    // 2 x 1 x 4 pixel bytes, 16 in all.
    return platform_->executeNormal<QByteArray>(
        [=](qint64 port) { fn(port, px, size32(width), size32(height)); });
}

QFuture<qint64> TqNativeImageHandleImpl::imagePixel2GCode(const QByteArray& pixels, int left, int top,
                                                          int width, int height, int power, int speed,
                                                          bool roller, double resolution, double heightMm,
                                                          const QString& outputPath) {
    const auto fn = platform_->inner().wire_imagePixel2GCode();
    wire_uint_8_list* px = platform_->api2wire_uint_8_list(pixels);
    // The path travels as UTF-8 in a byte record of its own, so this call hands two records to the
    // export.
    wire_uint_8_list* pathRecord = platform_->api2wire_String(outputPath);
    return platform_->executeNormal<qint64>([=](qint64 port) {
        fn(port, px, left, top, size32(width), size32(height), power, speed, roller,
           static_cast<float>(resolution), static_cast<float>(heightMm), pathRecord);
    });
}

}  // namespace kx

#pragma once

#include <memory>

#include "project/native/tq_native_image_handle.h"
#include "project/native/tq_native_image_handle_platform.h"

namespace kx {

class TqNativeImageHandleImpl : public TqNativeImageHandle {
public:
    // Builds the binding over a library's symbol lookup and registers the posting function with it.
    // Throws TqNativeImageHandleException when the registration export is missing or a binding
    // already exists.
    explicit TqNativeImageHandleImpl(TqNativeImageHandleWire::Lookup lookup);

    // Opens the library beside the executable (never by a search path) and builds the binding on it.
    // The library stays loaded for the rest of the process. Throws TqNativeImageHandleException.
    static std::unique_ptr<TqNativeImageHandleImpl> open();
    static QString libraryPath();

    TqNativeImageHandlePlatform& platform() { return *platform_; }

    QFuture<QString> helloWorld() override;
    QFuture<qint64> addInt() override;
    QFuture<QByteArray> bitmapDither(const QByteArray& pixels, int width, int height, double contrast,
                                     double brightness, bool invert) override;
    QFuture<QByteArray> bitmapPrint(const QByteArray& pixels, int width, int height, int level) override;
    QFuture<QByteArray> bitmapRelief(const QByteArray& pixels, int width, int height, int strength,
                                     double threshold, bool invert) override;
    QFuture<QString> bitmapOutline(const QByteArray& pixels, int xOffset, int yBase, int width, int height,
                                   int span, bool outerOnly) override;
    QFuture<QByteArray> bitmapTrimEdge(const QByteArray& pixels, int width, int height) override;
    QFuture<qint64> imagePixel2GCode(const QByteArray& pixels, int left, int top, int width, int height,
                                     int power, int speed, bool roller, double resolution, double heightMm,
                                     const QString& outputPath) override;

private:
    std::unique_ptr<TqNativeImageHandlePlatform> platform_;
};

}  // namespace kx

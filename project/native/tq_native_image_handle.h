#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include "foundation/error/r_exception.h"

namespace kx {

// A failed call of the native image library: its failure text, a missing export or a broken reply.
class TqNativeImageHandleException : public RException {
public:
    using RException::RException;

protected:
    QString typeName() const override { return QStringLiteral("TqNativeImageHandleException"); }
};

// The operations of the native image library. Every method returns at once; its future completes on
// the UI thread. Pixels are RGBA bytes, row-major, width x height x 4.
class TqNativeImageHandle {
public:
    virtual ~TqNativeImageHandle() = default;

    virtual QFuture<QString> helloWorld() = 0;
    virtual QFuture<qint64> addInt() = 0;
    virtual QFuture<QByteArray> bitmapDither(const QByteArray& pixels, int width, int height, double contrast,
                                             double brightness, bool invert) = 0;
    virtual QFuture<QByteArray> bitmapPrint(const QByteArray& pixels, int width, int height, int level) = 0;
    virtual QFuture<QByteArray> bitmapRelief(const QByteArray& pixels, int width, int height, int strength,
                                             double threshold, bool invert) = 0;
    virtual QFuture<QString> bitmapOutline(const QByteArray& pixels, int xOffset, int yBase, int width,
                                           int height, int span, bool outerOnly) = 0;
    // Answers an 8-byte big-endian width and height header followed by the kept pixels.
    virtual QFuture<QByteArray> bitmapTrimEdge(const QByteArray& pixels, int width, int height) = 0;
    virtual QFuture<qint64> imagePixel2GCode(const QByteArray& pixels, int left, int top, int width,
                                             int height, int power, int speed, bool roller, double resolution,
                                             double heightMm, const QString& outputPath) = 0;
};

}  // namespace kx

/*
 * Replaces the native image converter in tests. Each imagePixel2GCode request is stored with its
 * arguments and an open promise, and its future stays pending until the test settles that entry by
 * index through answer, complete or fail. The remaining overrides do no work and return empty
 * futures.
 */
#pragma once

#include <QFile>
#include <QPromise>
#include <memory>
#include <vector>

#include "project/native/tq_native_image_handle.h"

namespace kx::test {

// Records every conversion and leaves its answer to the test, so conversions can finish in any
// order, fail, or answer without writing their file.
class RecordingNative : public TqNativeImageHandle {
public:
    struct Call {
        int left, top, width, height, power, speed;
        bool roller;
        double dpi, heightMm;
        QString output;
        // QPromise can be moved but not copied; the shared pointer keeps Call copyable and lets
        // the promise outlive the method that made it.
        std::shared_ptr<QPromise<qint64>> promise;
        QByteArray pixels;
    };
    std::vector<Call> calls;

    // Writes the text into the call's file and completes it.
    void answer(size_t i, const QByteArray& text) {
        QFile file(calls[i].output);
        if (file.open(QIODevice::WriteOnly)) file.write(text);
        file.close();
        complete(i);
    }
    void complete(size_t i) {
        // The result is 0 whatever was written; called directly, this reports success while the
        // output file stays untouched.
        calls[i].promise->addResult(0);
        calls[i].promise->finish();
    }
    void fail(size_t i) {
        calls[i].promise->setException(
            std::make_exception_ptr(TqNativeImageHandleException(QStringLiteral("no pixels"))));
        // Storing the exception does not finish the future; handlers attached to it run once
        // finish is called.
        calls[i].promise->finish();
    }

    QFuture<qint64> imagePixel2GCode(const QByteArray& pixels, int left, int top, int width, int height,
                                     int power, int speed, bool roller, double dpi, double heightMm,
                                     const QString& output) override {
        auto promise = std::make_shared<QPromise<qint64>>();
        // Started before the future is handed out, so the caller sees a running operation until
        // the test settles it.
        promise->start();
        calls.push_back(
            {left, top, width, height, power, speed, roller, dpi, heightMm, output, promise, pixels});
        return promise->future();
    }
    QFuture<QString> helloWorld() override { return {}; }
    QFuture<qint64> addInt() override { return {}; }
    QFuture<QByteArray> bitmapDither(const QByteArray&, int, int, double, double, bool) override {
        return {};
    }
    QFuture<QByteArray> bitmapPrint(const QByteArray&, int, int, int) override { return {}; }
    QFuture<QByteArray> bitmapRelief(const QByteArray&, int, int, int, double, bool) override { return {}; }
    QFuture<QString> bitmapOutline(const QByteArray&, int, int, int, int, int, bool) override { return {}; }
    QFuture<QByteArray> bitmapTrimEdge(const QByteArray&, int, int) override { return {}; }
};

}  // namespace kx::test

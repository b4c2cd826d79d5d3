/*
 * Lets a test decide when a filter run ends and what it returns. Dither, print and relief share
 * one path: the call is noted as text, a started promise is kept, and its unfinished future goes
 * back to the caller. The test later picks an entry by index and completes it with a plain colour.
 * Outline is answered at once, and the remaining operations return empty futures.
 */
#pragma once

#include <QPromise>
#include <QStringList>
#include <memory>
#include <vector>

#include "project/native/tq_native_image_handle.h"

namespace kx::test {

// Records each filter call and leaves its answer to the test, so runs can complete in any order.
class FakeNativeImageHandle : public TqNativeImageHandle {
public:
    QStringList calls;
    // pending, widths and heights grow together, so one index fits all three. calls also holds the
    // outlines: after an outline and then a dither, the dither is calls[1] but pending[0].
    std::vector<std::shared_ptr<QPromise<QByteArray>>> pending;
    std::vector<int> widths;
    std::vector<int> heights;

    // Completes call i with the picture filled with one colour.
    void answer(size_t i, const QColor& color) {
        // Four bytes a pixel, the last an opaque alpha: a 6 by 3 call gets 72 bytes. Entry i must
        // exist, so the filter call comes first.
        QByteArray pixels;
        for (int p = 0; p < widths[i] * heights[i]; ++p) {
            pixels.append(char(color.red()))
                .append(char(color.green()))
                .append(char(color.blue()))
                .append(char(255));
        }
        pending[i]->addResult(pixels);
        pending[i]->finish();
    }

    QFuture<QString> helloWorld() override { return {}; }
    QFuture<qint64> addInt() override { return {}; }
    QFuture<QByteArray> bitmapDither(const QByteArray&, int w, int h, double contrast, double brightness,
                                     bool invert) override {
        return record(QStringLiteral("dither c=%1 b=%2 inv=%3").arg(contrast).arg(brightness).arg(invert), w,
                      h);
    }
    QFuture<QByteArray> bitmapPrint(const QByteArray&, int w, int h, int level) override {
        return record(QStringLiteral("print level=%1").arg(level), w, h);
    }
    QFuture<QByteArray> bitmapRelief(const QByteArray&, int w, int h, int strength, double threshold,
                                     bool invert) override {
        return record(QStringLiteral("relief s=%1 t=%2 inv=%3").arg(strength).arg(threshold).arg(invert), w,
                      h);
    }
    QFuture<QString> bitmapOutline(const QByteArray&, int x, int y, int w, int h, int span,
                                   bool outer) override {
        calls << QStringLiteral("outline x=%1 y=%2 w=%3 h=%4 span=%5 outer=%6")
                     .arg(x)
                     .arg(y)
                     .arg(w)
                     .arg(h)
                     .arg(span)
                     .arg(outer);
        return QtFuture::makeReadyFuture(QStringLiteral("M0 0 L10 0 L10 5 Z"));
    }
    QFuture<QByteArray> bitmapTrimEdge(const QByteArray&, int, int) override { return {}; }
    QFuture<qint64> imagePixel2GCode(const QByteArray&, int, int, int, int, int, int, bool, double, double,
                                     const QString&) override {
        return {};
    }

private:
    QFuture<QByteArray> record(const QString& call, int w, int h) {
        calls << call;
        // Shared with pending, which keeps it alive: a QPromise destroyed before finish() cancels
        // its future.
        auto promise = std::make_shared<QPromise<QByteArray>>();
        promise->start();
        pending.push_back(promise);
        widths.push_back(w);
        heights.push_back(h);
        return promise->future();
    }
};

}  // namespace kx::test

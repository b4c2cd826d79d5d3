#include "project/element/kx_image_element.h"

#include <QCoreApplication>
#include <QPromise>

#include "foundation/file_log/log_ex.h"
#include "foundation/log/l_time.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/image_ex.h"
#include "foundation/util/num_ex.h"
#include "image_tools/filter/image_handle.h"
#include "project/element/kx_element_state_stack.h"
#include "project/native/tq_native_image_handle.h"
#include "project/product/tq_canvas_keys.h"

namespace kx {

namespace {

// A project whose picture text does not decode; the parse fails with it.
class ImageDecodeError : public RException {
public:
    using RException::RException;

protected:
    QString typeName() const override { return QStringLiteral("ImageDecodeError"); }
};

QFuture<ImageMeta> readyMeta(const ImageMeta& meta) {
    QPromise<ImageMeta> promise;
    promise.start();
    promise.addResult(meta);
    promise.finish();
    return promise.future();
}

void perfLog(const QString& line) {
    LogEx::writeToLog(line, LogEx::kPerfLog);
}

// The native calls share one shape: log, take the pixels, call, log the time, wrap the pixels.
QFuture<ImageMeta> runNative(const ImageMeta& meta, const QString& member, const QString& words,
                             const QString& extra,
                             const std::function<QFuture<QByteArray>(const QByteArray&, int, int)>& call) {
    const qint64 start = LTime::monotonicNow();
    const QString size = filesize(meta.length());
    perfLog(member + QLatin1Char(' ') + words + size + QStringLiteral("]}") + extra);
    const std::optional<QByteArray> pixels = ImageEx::toPixels(meta.image);
    if (!pixels) return readyMeta(meta);
    const int width = meta.image.width();
    const int height = meta.image.height();
    return call(*pixels, width, height)
        .then(QtFuture::Launch::Sync, [meta, words, size, start, width, height](const QByteArray& result) {
            perfLog(words + size + QStringLiteral("]耗时:") + LTime::diffTime(start));
            if (result.isEmpty()) return meta;
            return ImageMeta::fromPixel(result, width, height).value_or(meta);
        });
}

}  // namespace

void KXImageElement::setPictures(const QImage& original, const QImage& displayed) {
    ++filterGeneration_;
    originalImage = original;
    image = displayed;
}

qint64 KXImageElement::effectiveFilterMode(const ElementBean* bean) {
    const qint64 mode = bean ? bean->imageFilter : 3;
    if (mode == 8 && tqCanvasKeys.isShowImageOutline() == 0) return 1;
    return mode;
}

QFuture<ImageMeta> KXImageElement::runFilter(qint64 mode, const ImageMeta& source,
                                             TqNativeImageHandle* nativeApi) const {
    const ElementBean* bean = elementBean();
    const ElementBean defaults;
    const ElementBean& b = bean ? *bean : defaults;
    const bool inverse = bean ? bean->inverse : false;
    switch (mode) {
        case 1:
            return ImageHandle::bwImageShader(source, inverse, bean ? b.blackThreshold : 128);
        case 2:
            return ImageHandle::sealImageShader(source, inverse, bean ? b.sealThreshold : 128);
        case 3:
            return ImageHandle::grayImageShader(source, bean ? b.brightness : 0, bean ? b.contrast : 0,
                                                inverse);
        case 4:
            return printImageNative(source, bean ? static_cast<int>(b.printsThreshold) : 0, nativeApi);
        case 5:
            return ditherImageNative(source, inverse, nativeApi, bean ? b.brightness : 0,
                                     bean ? b.contrast : 0);
        case 7:
            return reliefImageNative(source, inverse, bean ? static_cast<int>(b.reliefStrength) : 1,
                                     nativeApi, bean ? b.reliefThreshold : 128);
        default:
            return readyMeta(source);
    }
}

QFuture<void> KXImageElement::parseDataFromBean(const ParseDataOptions& options) {
    ElementBean* bean = elementBean();
    bool runFilterNow = options.parseCacheData || image.isNull();
    if (options.parseOriginData || originalImage.isNull()) {
        if (bean && bean->imageOriginal && !bean->imageOriginal->isEmpty()) {
            QImage decoded = ImageStringEx::toImageFromBase64(*bean->imageOriginal);
            if (decoded.isNull()) {
                QPromise<void> failed;
                failed.start();
                failed.setException(
                    std::make_exception_ptr(ImageDecodeError(QStringLiteral("imageOriginal is no picture"))));
                failed.finish();
                return failed.future();
            }
            originalImage = decoded;
        }
        if (!originalImage.isNull()) {
            if (bean) {
                bean->width = originalImage.width();
                bean->height = originalImage.height();
            }
            restorePropertyFromBean();
            runFilterNow = true;
        }
    }
    if (!runFilterNow) return parseDataFromBeanBase(PropertyType::paint);

    const quint64 generation = ++filterGeneration_;
    if (originalImage.isNull()) {
        image = QImage();
        return parseDataFromBeanBase(PropertyType::paint);
    }
    const qint64 mode = effectiveFilterMode(bean);
    const bool filtered = (mode >= 1 && mode <= 5) || mode == 7;
    if (!filtered) return parseDataFromBeanBase(PropertyType::paint);

    const ImageMeta source = ImageMeta::fromImage(originalImage);
    QFuture<ImageMeta> run = source.image.width() < 1 || source.image.height() < 1
                                 ? readyMeta(source)
                                 : runFilter(mode, source, options.nativeApi);
    std::weak_ptr<ElementPainter> weak = weak_from_this();
    return run.then(QCoreApplication::instance(), [weak, generation](const ImageMeta& result) {
        auto self = std::static_pointer_cast<KXImageElement>(weak.lock());
        if (!self) return;
        // A slower, older run must not replace what a newer one (or an undo) has set.
        if (generation != self->filterGeneration_) return;
        self->image = result.image;
        self->parseDataFromBeanBase(PropertyType::paint);
    });
}

void KXImageElement::onPaintingImage(QPainter& canvas) {
    if (image.isNull() || !paintProperty()) return;
    const double w = image.width();
    const double h = image.height();
    QTransform matrix = QTransform::fromScale(UnitNumEx::toDpFromMm(w) / w, UnitNumEx::toDpFromMm(h) / h) *
                        paintProperty()->operateMatrix().toTransform();
    canvas.save();
    canvas.setTransform(matrix, true);
    paint.applyTo(canvas);
    canvas.drawImage(QPointF(0, 0), image);
    canvas.restore();
}

QFuture<ImageMeta> KXImageElement::printImageNative(const ImageMeta& meta, int threshold,
                                                    TqNativeImageHandle* nativeApi) {
    if (!nativeApi) return readyMeta(meta);
    return runNative(meta, QStringLiteral("printImageNative"), QStringLiteral("版画化图片["),
                     QStringLiteral(", ptints:%1").arg(threshold), [=](const QByteArray& px, int w, int h) {
                         return nativeApi->bitmapPrint(px, w, h, threshold);
                     });
}

QFuture<ImageMeta> KXImageElement::ditherImageNative(const ImageMeta& meta, bool invert,
                                                     TqNativeImageHandle* nativeApi, double brightness,
                                                     double contrast) {
    if (!nativeApi) return readyMeta(meta);
    return runNative(meta, QStringLiteral("ditherImageNative"), QStringLiteral("抖动化图片["), QString(),
                     [=](const QByteArray& px, int w, int h) {
                         return nativeApi->bitmapDither(px, w, h, contrast, brightness, invert);
                     });
}

QFuture<ImageMeta> KXImageElement::reliefImageNative(const ImageMeta& meta, bool invert, int strength,
                                                     TqNativeImageHandle* nativeApi, double threshold) {
    if (!nativeApi) return readyMeta(meta);
    return runNative(meta, QStringLiteral("reliefImageNative"), QStringLiteral("浮雕化图片["),
                     QStringLiteral(", relief:%1").arg(strength), [=](const QByteArray& px, int w, int h) {
                         return nativeApi->bitmapRelief(px, w, h, strength, threshold, invert);
                     });
}

std::shared_ptr<ElementStateStack> KXImageElement::makeStateStack() const {
    return std::make_shared<KXImageElementStateStack>();
}

ElementPtr KXImageElement::newOfSameKind() const {
    auto copy = std::make_shared<KXImageElement>();
    copy->originalImage = originalImage;
    copy->image = image;
    return copy;
}

}  // namespace kx

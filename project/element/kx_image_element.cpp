/*
 * Turns the record of a picture element into the picture it draws, and paints that picture.
 * parseDataFromBean decodes originalImage, picks a filter mode and then either starts a filter run
 * that fills `image` or traces an outline shown as a separate overlay element. Such a pass takes a
 * new number from filterGeneration_, and a late result whose number is no longer current is
 * dropped, so a new pass can start without waiting for the old one. Filters read originalImage,
 * not `image`, so a changed filter does not stack on the previous one. Continuations that touch
 * the element run on the application's thread.
 */
#include "project/element/kx_image_element.h"

#include <QCoreApplication>
#include <QPromise>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/vector/svg_path_data_parser.h"
#include "canvas/vector/vector_path_ex.h"
#include "foundation/file_log/log_ex.h"
#include "foundation/log/l.h"
#include "foundation/log/l_time.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/image_ex.h"
#include "foundation/util/num_ex.h"
#include "image_tools/filter/image_handle.h"
#include "project/element/kx_element_state_stack.h"
#include "project/io/kx_canvas_project.h"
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

// Wraps a value that needs no work in a future that is already finished, so branches without a
// filter run return the same type as those with one.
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
    // A filter that cannot run is not an error here: without pixels, with an empty answer from the
    // library, or with bytes that do not form a picture of this size, the caller gets the
    // unfiltered `meta` back.
    if (!pixels) return readyMeta(meta);
    // The size is taken before the call because the answer is bare pixel bytes; fromPixel needs
    // the same width and height to rebuild a picture from them.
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

// Taking a new number makes the result of a run still under way outdated, and setting both
// counters to it makes isFiltering() false at once. Advancing filterGeneration_ alone would leave
// the element looking as if it were still being filtered.
void KXImageElement::setPictures(const QImage& original, const QImage& displayed) {
    filteredGeneration_ = ++filterGeneration_;
    originalImage = original;
    image = displayed;
}

// An element without a record counts as mode 3. Mode 8, the outline, becomes mode 1 while the
// outline setting is 0, so callers that need the mode really used must ask here instead of reading
// imageFilter.
qint64 KXImageElement::effectiveFilterMode(const ElementBean* bean) {
    const qint64 mode = bean ? bean->imageFilter : 3;
    if (mode == 8 && tqCanvasKeys.isShowImageOutline() == 0) return 1;
    return mode;
}

FutureEx::PoolTask<ImageMeta> KXImageElement::runFilter(qint64 mode, const ImageMeta& source,
                                                        TqNativeImageHandle* nativeApi) const {
    const ElementBean* bean = elementBean();
    const ElementBean defaults;
    const ElementBean& b = bean ? *bean : defaults;
    const bool inverse = bean ? bean->inverse : false;
    // Modes 1 to 3 hand back the task made by the shader helpers, while 4, 5 and 7 call the native
    // functions right here and wrap the future they return. The values after each colon serve an
    // element without a record: threshold 128, brightness and contrast 0, relief strength 1.
    // `defaults` merely gives `b` something to refer to in that case.
    switch (mode) {
        case 1:
            return ImageHandle::bwImageShader(source, inverse, bean ? b.blackThreshold : 128);
        case 2:
            return ImageHandle::sealImageShader(source, inverse, bean ? b.sealThreshold : 128);
        case 3:
            return ImageHandle::grayImageShader(source, bean ? b.brightness : 0, bean ? b.contrast : 0,
                                                inverse);
        case 4:
            return FutureEx::PoolTask(
                printImageNative(source, bean ? static_cast<int>(b.printsThreshold) : 0, nativeApi));
        case 5:
            return FutureEx::PoolTask(ditherImageNative(source, inverse, nativeApi, bean ? b.brightness : 0,
                                                        bean ? b.contrast : 0));
        case 7:
            return FutureEx::PoolTask(reliefImageNative(source, inverse,
                                                        bean ? static_cast<int>(b.reliefStrength) : 1,
                                                        nativeApi, bean ? b.reliefThreshold : 128));
        default:
            return FutureEx::PoolTask(readyMeta(source));
    }
}

QFuture<void> KXImageElement::parseDataFromBean(const ParseDataOptions& options) {
    ElementBean* bean = elementBean();
    // A caller that asks for neither cached nor original data gets a plain repaint, unless a
    // picture is still lacking. That keeps moves and style changes from running the filter again.
    bool runFilterNow = options.parseCacheData || image.isNull();
    if (options.parseOriginData || originalImage.isNull()) {
        // An absent or empty text is no failure: an originalImage the element already holds, for
        // instance from newOfSameKind or setPictures, stays in use.
        if (bean && bean->imageOriginal && !bean->imageOriginal->isEmpty()) {
            QImage decoded = ImageStringEx::toImageFromBase64(*bean->imageOriginal);
            // Tested before originalImage is assigned, so a damaged text leaves the former
            // pictures and the generation counters untouched. The error travels in the returned
            // future instead of being thrown at the caller.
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
            // One pixel counts as one millimetre, so a 640 x 480 picture makes the record 640 wide
            // and 480 high. The size has to be in the record before restorePropertyFromBean reads
            // it. A source that was just taken also forces a filter pass, since `image` may still
            // show the previous one.
            if (bean) {
                bean->width = originalImage.width();
                bean->height = originalImage.height();
            }
            restorePropertyFromBean();
            runFilterNow = true;
        }
    }
    if (options.nativeApi) L::d(QStringLiteral("支持的图片算法:%1").arg(tqCanvasKeys.isShowImageOutline()));
    if (!runFilterNow) return parseDataFromBeanBase(PropertyType::paint);

    // From here on, results of earlier runs are outdated, even if this pass turns out to need no
    // filter.
    const quint64 generation = ++filterGeneration_;
    // A call without a handle keeps the one from before for filterNativeApi(), but this pass
    // itself works with options.nativeApi; modes 4, 5 and 7 then show the unfiltered source.
    if (options.nativeApi) filterNativeApi_ = options.nativeApi;
    if (originalImage.isNull()) {
        // With no source there is nothing to wait for: the pass is marked as done and the old
        // picture is removed, so it is not painted for a record that has none.
        filteredGeneration_ = generation;
        image = QImage();
        return parseDataFromBeanBase(PropertyType::paint);
    }
    const qint64 mode = effectiveFilterMode(bean);
    const bool filtered = (mode >= 1 && mode <= 5) || mode == 7;
    // The outline leaves the picture as it is.
    if (!filtered) filteredGeneration_ = generation;
    if (mode == 8) return runOutline(options.nativeApi);
    if (!filtered) return parseDataFromBeanBase(PropertyType::paint);

    const ImageMeta source = ImageMeta::fromImage(originalImage);
    FutureEx::PoolTask<ImageMeta> run = source.image.width() < 1 || source.image.height() < 1
                                            ? FutureEx::PoolTask(readyMeta(source))
                                            : runFilter(mode, source, options.nativeApi);
    // The run must not keep a deleted element alive, so it holds a weak pointer and ends quietly
    // when the element is gone.
    std::weak_ptr<ElementPainter> weak = weak_from_this();
    // The step is bound to the application object because it changes the element and repaints it,
    // while the filter may finish on a worker. If the run fails, this step is skipped, `image`
    // stays as it was and the error reaches the caller through `shown`.
    QFuture<void> shown =
        run.future().then(QCoreApplication::instance(), [weak, generation](const ImageMeta& result) {
            auto self = std::static_pointer_cast<KXImageElement>(weak.lock());
            if (!self) return;
            // A slower, older run must not replace what a newer one (or an undo) has set.
            if (generation != self->filterGeneration_) return;
            self->filteredGeneration_ = generation;
            self->image = result.image;
            self->parseDataFromBeanBase(PropertyType::paint);
        });
    run.start();
    return shown;
}

QFuture<void> KXImageElement::runOutline(TqNativeImageHandle* nativeApi) {
    const std::optional<QRectF> bounds = elementsBounds();
    ElementBean* bean = elementBean();
    if (!nativeApi || !bounds || !bean) {
        QPromise<void> failed;
        failed.start();
        failed.setException(std::make_exception_ptr(
            RException(QStringLiteral("the outline needs the native library and an element with bounds"))));
        failed.finish();
        return failed.future();
    }
    // The offsets are in tenths, matching the tenfold enlargement in outlineImageNative, and the
    // vertical one is counted back from 1000. Bounds with left 2.5 and top 30 give xOffset 25 and
    // yOffset 1000 - 300 = 700. The casts cut off the fraction.
    const int xOffset = static_cast<int>(bounds->left() * 10);
    const int yOffset = 1000 - static_cast<int>(bounds->top() * 10);
    const int outlineOffset = static_cast<int>(bean->outlineThreshold * UnitNumEx::toDpFromPx(10));
    // No new number is taken here: parseDataFromBean has just advanced the counter, and the
    // outline belongs to that pass. A later pass or an undo through setPictures thus makes it
    // outdated.
    const quint64 generation = filterGeneration_;
    std::weak_ptr<ElementPainter> weak = weak_from_this();
    return outlineImageNative(elementOutputImage(), bean->gcodeOutline, xOffset, outlineOffset, nativeApi,
                              yOffset)
        .then(QCoreApplication::instance(), [weak, generation](const std::optional<QString>& path) {
            auto self = std::static_pointer_cast<KXImageElement>(weak.lock());
            if (!self || generation != self->filterGeneration_ || !self->elementBean()) return;
            // Throwing inside the continuation stores the error in the future that runOutline
            // returned. An absent path means that the enlarged picture gave no pixels.
            if (!path) throw RException(QStringLiteral("the outline gave no result"));
            self->elementBean()->path = *path;
            L::d(QStringLiteral("outline path length:%1").arg(path->size()));
            // The overlay is an element of its own, built from the path and given a stroke style;
            // the picture itself is not altered. result() waits until the painter has been made.
            ElementList made;
            auto overlay = KXCanvasProject::createElementPainter(made, {.svgPath = *path}).result();
            auto* bound = dynamic_cast<KXElementMixin*>(overlay.get());
            if (bound && bound->elementBean()) {
                bound->elementBean()->paintStyle = 1;
                bound->elementBean()->stroke = QStringLiteral("ffff0000");
                bound->elementBean()->strokeWidth = UnitNumEx::toDpFromPx(self->elementBean()->outlineWidth);
            }
            if (overlay && overlay->paintProperty()) {
                const QRectF b = self->elementsBounds().value_or(QRectF());
                PaintProperty p = *overlay->paintProperty();
                p.left = b.left();
                p.top = b.top();
                // Placed without a notice: the overlay is never saved, its record need not follow.
                auto* kx = dynamic_cast<KXElementMixin*>(overlay.get());
                // The record is taken off for the moment of setPaintProperty and put back
                // unchanged afterwards, so the order of these three steps matters.
                std::optional<ElementBean> keep;
                if (kx) {
                    keep = *kx->elementBean();
                    kx->setElementBean(std::nullopt);
                }
                overlay->setPaintProperty(p);
                if (kx) kx->setElementBean(keep);
            }
            if (CanvasDelegate* delegate = self->canvasDelegate(); delegate && overlay) {
                // Emptied first so that outlines do not pile up when the threshold changes; this
                // removes whatever else stands in that list too.
                delegate->canvasElementManager().afterElements().clear();
                delegate->canvasElementManager().addAfterElement(overlay);
            }
            self->parseDataFromBeanBase(PropertyType::paint);
        });
}

QFuture<std::optional<QString>> KXImageElement::outlineImageNative(const QImage& picture, bool outerOnly,
                                                                   int xOffset, int outlineOffset,
                                                                   TqNativeImageHandle* nativeApi,
                                                                   int yOffset) {
    const qint64 start = LTime::monotonicNow();
    perfLog(QStringLiteral("outlineImageNative 轮廓化图片[%1，%2]}, outline:%3")
                .arg(picture.width())
                .arg(picture.height())
                .arg(outlineOffset));
    // Computed in 64 bits, since 5000 x 5000 x 100 is already beyond a 32-bit int, and tested
    // before the enlargement takes its memory. A picture of 1000 x 1000 gives exactly 100,000,000
    // and still passes; 1001 x 1000 gives 100,100,000 and is refused.
    const qint64 pixels = qint64(picture.width()) * 10 * qint64(picture.height()) * 10;
    if (pixels > kMaxOutlinePixels || !nativeApi) {
        QPromise<std::optional<QString>> failed;
        failed.start();
        failed.setException(std::make_exception_ptr(RException(
            !nativeApi ? QStringLiteral("the outline needs the native library")
                       : QStringLiteral(
                             "The picture is too large to outline (%1 x %2 pixels); make it smaller first.")
                             .arg(picture.width())
                             .arg(picture.height()))));
        failed.finish();
        return failed.future();
    }
    const QImage large = ImageEx::scaleSync(picture, 10, 10);
    const std::optional<QByteArray> rgba = ImageEx::toPixels(large);
    if (!rgba) return QtFuture::makeReadyFuture(std::optional<QString>());
    // The size passed along must describe the enlarged buffer, hence the factor of ten here as
    // well; it has to change together with the one in scaleSync and in the limit above.
    return nativeApi
        ->bitmapOutline(*rgba, xOffset, yOffset, picture.width() * 10, picture.height() * 10, outlineOffset,
                        outerOnly)
        .then(QtFuture::Launch::Sync, [start](const QString& svg) -> std::optional<QString> {
            QPainterPath path = SvgStringEx::toUiPath(svg);
            path.setFillRule(Qt::OddEvenFill);
            perfLog(QStringLiteral("outlineImageNative耗时:") + LTime::diffTime(start));
            return VectorPathEx::toSvgPathString(path);
        });
}

namespace {

// What the picture is drawn under: its pixels sized as the element shows them, then its placement.
QTransform imageMatrix(const QImage& image, const PaintProperty& property) {
    // Scaling comes first in the product, so the placement works on a picture already in logical
    // pixels: 200 pixels span toDpFromMm(200). The divisions need a picture that is not empty,
    // which both callers ensure by returning early on a null image.
    const double w = image.width();
    const double h = image.height();
    return QTransform::fromScale(UnitNumEx::toDpFromMm(w) / w, UnitNumEx::toDpFromMm(h) / h) *
           property.operateMatrix().toTransform();
}

}  // namespace

void KXImageElement::onPaintingImage(QPainter& canvas) {
    if (image.isNull() || !paintProperty()) return;
    canvas.save();
    // `true` combines the matrix with the transform the painter already has; replacing it would
    // lose the view's own zoom and offset.
    canvas.setTransform(imageMatrix(image, *paintProperty()), true);
    paint.applyTo(canvas);
    canvas.drawImage(QPointF(0, 0), image);
    canvas.restore();
}

std::function<void(QPainter&)> KXImageElement::paintingOffThread(const PaintMeta& paintMeta) {
    onPaintingSelfBefore(paintMeta);
    if (image.isNull() || !paintProperty()) return [](QPainter&) {};
    // The function holds its own copies of paint, picture and matrix and does not touch the
    // element, which may change or vanish while another thread draws. Copying the QImage shares
    // its pixels, so this is cheap. The painter's state is not restored here, unlike in
    // onPaintingImage.
    return [paint = paint, image = image, matrix = imageMatrix(image, *paintProperty())](QPainter& canvas) {
        canvas.setTransform(matrix, true);
        paint.applyTo(canvas);
        canvas.drawImage(QPointF(0, 0), image);
    };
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
                         // The library takes contrast before brightness, the reverse of this
                         // function's own parameters. Both are doubles, so a swap would compile
                         // without a warning.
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

// Undo for this element needs the stack that also keeps both pictures and whether a run was under
// way; the one for plain records would not bring the pictures back.
std::shared_ptr<ElementStateStack> KXImageElement::makeStateStack() const {
    return std::make_shared<KXImageElementStateStack>();
}

// Both pictures are shared with the copy until one side changes them. The copy starts with fresh
// counters, so a run under way for this element does not write into it.
ElementPtr KXImageElement::newOfSameKind() const {
    auto copy = std::make_shared<KXImageElement>();
    copy->originalImage = originalImage;
    copy->image = image;
    return copy;
}

}  // namespace kx

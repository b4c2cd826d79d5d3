#pragma once

#include <QImage>

#include "canvas/element/path_element_painter.h"
#include "foundation/util/future_ex.h"
#include "foundation/util/image_meta.h"
#include "project/element/kx_element_mixin.h"

namespace kx {

class TqNativeImageHandle;

// A picture element: the unfiltered source and the filtered picture it draws, one image pixel
// drawn as one millimetre.
class KXImageElement : public KXElement<ImageElementPainter> {
public:
    QImage originalImage;

    // Both pictures at once, as an undo puts them back; a filter run still under way is dropped.
    void setPictures(const QImage& original, const QImage& displayed);

    QFuture<void> parseDataFromBean(const ParseDataOptions& options = {}) override;
    void onPaintingImage(QPainter& canvas) override;
    std::function<void(QPainter&)> paintingOffThread(const PaintMeta& paintMeta) override;

    static QFuture<ImageMeta> printImageNative(const ImageMeta& meta, int threshold,
                                               TqNativeImageHandle* nativeApi);
    static QFuture<ImageMeta> ditherImageNative(const ImageMeta& meta, bool invert,
                                                TqNativeImageHandle* nativeApi, double brightness,
                                                double contrast);
    static QFuture<ImageMeta> reliefImageNative(const ImageMeta& meta, bool invert, int strength,
                                                TqNativeImageHandle* nativeApi, double threshold);

    // The outline of the picture as SVG path data; the picture is enlarged ten times first, so
    // pictures whose enlargement would exceed kMaxOutlinePixels are refused with an error.
    static QFuture<std::optional<QString>> outlineImageNative(const QImage& picture, bool outerOnly,
                                                              int xOffset, int outlineOffset,
                                                              TqNativeImageHandle* nativeApi, int yOffset);
    static constexpr qint64 kMaxOutlinePixels = 100'000'000;

    // The filter mode a record asks for, after the outline setting is applied.
    static qint64 effectiveFilterMode(const ElementBean* bean);
    // Counts filter runs; a run's result is kept only while it is the latest.
    quint64 filterGeneration() const { return filterGeneration_; }
    // The latest filter run has not given its picture yet: `image` is not what the record asks for.
    bool isFiltering() const { return filteredGeneration_ != filterGeneration_; }
    // The native library the latest filter run was given, for running it again.
    TqNativeImageHandle* filterNativeApi() const { return filterNativeApi_; }

protected:
    std::shared_ptr<ElementStateStack> makeStateStack() const override;
    ElementPtr newOfSameKind() const override;

private:
    QFuture<void> runOutline(TqNativeImageHandle* nativeApi);
    // Not started: the caller attaches what follows first. The library's filters answer on this
    // thread, the shaders' CPU runs on a worker.
    FutureEx::PoolTask<ImageMeta> runFilter(qint64 mode, const ImageMeta& source,
                                            TqNativeImageHandle* nativeApi) const;

    quint64 filterGeneration_ = 0;
    quint64 filteredGeneration_ = 0;
    TqNativeImageHandle* filterNativeApi_ = nullptr;
};

}  // namespace kx

#pragma once

#include <QException>
#include <QFuture>

#include "foundation/util/image_meta.h"

namespace kx {

// A filter asked to work on no picture.
class ImageFilterError : public QException {
public:
    const char* what() const noexcept override { return "ImageFilterError: no picture"; }
    void raise() const override { throw *this; }
    ImageFilterError* clone() const override { return new ImageFilterError(*this); }
};

// The grey, seal and black-and-white filters. Each answers a new picture of the input's size, raw
// RGBA, off the calling thread; the rows are filtered in parallel. Timings go to "perf.log".
class ImageHandle {
public:
    // contrast and brightness in -1 ... 1.
    static QFuture<ImageMeta> grayImageShader(const ImageMeta& meta, double brightness = 0,
                                              double contrast = 0, bool invert = false);
    // threshold in 0 ... 255 (128 is the records' default).
    static QFuture<ImageMeta> sealImageShader(const ImageMeta& meta, bool invert, double threshold);
    static QFuture<ImageMeta> bwImageShader(const ImageMeta& meta, bool invert, double threshold);
};

}  // namespace kx

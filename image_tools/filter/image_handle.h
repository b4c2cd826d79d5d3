#pragma once

#include <QException>
#include <QFuture>

#include "foundation/util/future_ex.h"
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
// RGBA. On the UI thread with an OpenGL context they run as fragment shaders and the answer is ready
// on return; without a context, for a picture larger than the largest texture, or off the UI
// thread, the same programs run on the CPU's workers and answer later, once the task is started
// (what follows the answer is attached first). Timings go to "perf.log". A shader that cannot be
// loaded fails the run with ShaderFilterError.
class ImageHandle {
public:
    // contrast and brightness in -1 ... 1.
    static FutureEx::PoolTask<ImageMeta> grayImageShader(const ImageMeta& meta, double brightness = 0,
                                                         double contrast = 0, bool invert = false);
    // threshold in 0 ... 255 (128 is the records' default).
    static FutureEx::PoolTask<ImageMeta> sealImageShader(const ImageMeta& meta, bool invert,
                                                         double threshold);
    static FutureEx::PoolTask<ImageMeta> bwImageShader(const ImageMeta& meta, bool invert, double threshold);
};

}  // namespace kx

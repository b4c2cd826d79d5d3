/*
 * Turns a picture and its filter settings into a task, choosing on each call between drawing on
 * the GPU at once and leaving the work to the CPU workers. The public functions pack their
 * settings into uniforms and pass them, with a program and a log label, to one shared run(). It
 * refuses a null picture, asks takesGpu, and answers with a finished future or with a task that
 * still has to work. A refusal or a GPU failure travels inside the returned task instead of being
 * thrown at the caller.
 */
#include "image_tools/filter/image_handle.h"

#include <QPromise>
#include <atomic>

#include "foundation/file_log/log_ex.h"
#include "foundation/log/l.h"
#include "foundation/log/l_time.h"
#include "foundation/util/num_ex.h"
#include "image_tools/filter/filter_programs.h"
#include "image_tools/filter/gpu_filter_renderer.h"

namespace kx {

namespace {

using FilterPrograms::Program;

ImageMeta answer(QImage image) {
    return ImageMeta{std::move(image), std::nullopt, ImageByteFormat::rawRgba};
}

// The promise is finished before it is wrapped, so whoever waits on the result meets the exception
// at once instead of waiting for work that never starts.
FutureEx::PoolTask<ImageMeta> failed(std::exception_ptr error) {
    QPromise<ImageMeta> promise;
    promise.start();
    promise.setException(std::move(error));
    promise.finish();
    return FutureEx::PoolTask(promise.future());
}

// Says once per path which one the filters take, and why not the GPU.
bool takesGpu(const QSize& size) {
    static std::atomic<bool> toldGpu = false;
    static std::atomic<bool> toldCpu = false;
    QString why;
    const bool gpu = GpuFilterRenderer::instance().canRun(size, &why);
    // exchange returns the old value, so of several threads arriving together just one sees false
    // and logs.
    if (gpu && !toldGpu.exchange(true)) L::i(QStringLiteral("image filters run as shaders on the GPU"));
    if (!gpu && !toldCpu.exchange(true)) L::i(QStringLiteral("image filters run on the CPU: ") + why);
    return gpu;
}

FutureEx::PoolTask<ImageMeta> run(const ImageMeta& meta, Program program, FilterPrograms::Uniforms uniforms,
                                  const QString& label) {
    // Each run keeps its own start: CPU runs overlap on the workers, so a shared stack of starts
    // would hand one run another's time.
    const qint64 start = LTime::monotonicNow();
    const QImage image = meta.image;
    const QString size = filesize(meta.length());
    if (image.isNull()) return failed(std::make_exception_ptr(ImageFilterError()));
    if (takesGpu(image.size())) {
        try {
            QImage out = GpuFilterRenderer::instance().run(program, uniforms, image);
            LogEx::writeToLog(label + size + QStringLiteral("]耗时:") + LTime::diffTime(start),
                              LogEx::kPerfLog);
            return FutureEx::PoolTask(QtFuture::makeReadyFuture(answer(std::move(out))));
        } catch (...) {
            // Keeps the thrown type. There is no second try on the CPU once the GPU was chosen.
            return failed(std::current_exception());
        }
    }
    // Captures copies because meta is the caller's reference and may be gone when a worker begins.
    // The time logged counts from the call, so it includes any wait for a worker.
    return FutureEx::PoolTask<ImageMeta>([image, program, uniforms, label, size, start] {
        QImage out = FilterPrograms::runParallel(program, uniforms, image);
        LogEx::writeToLog(label + size + QStringLiteral("]耗时:") + LTime::diffTime(start), LogEx::kPerfLog);
        return answer(std::move(out));
    });
}

}  // namespace

FutureEx::PoolTask<ImageMeta> ImageHandle::grayImageShader(const ImageMeta& meta, double brightness,
                                                           double contrast, bool invert) {
    LogEx::writeToLog(
        QStringLiteral("grayImageShader 着色器灰度化图片[") + filesize(meta.length()) + QStringLiteral("]}"),
        LogEx::kPerfLog);
    // grayUniforms takes contrast before brightness, the reverse of this function's parameters;
    // both are doubles, so a swap would compile silently.
    return run(
        meta, Program::gray,
        FilterPrograms::grayUniforms(meta.image.width(), meta.image.height(), invert, contrast, brightness),
        QStringLiteral("着色器灰度化图片["));
}

FutureEx::PoolTask<ImageMeta> ImageHandle::sealImageShader(const ImageMeta& meta, bool invert,
                                                           double threshold) {
    return run(meta, Program::seal,
               FilterPrograms::thresholdUniforms(meta.image.width(), meta.image.height(), invert, threshold),
               QStringLiteral("着色器印章化图片["));
}

FutureEx::PoolTask<ImageMeta> ImageHandle::bwImageShader(const ImageMeta& meta, bool invert,
                                                         double threshold) {
    return run(meta, Program::bw,
               FilterPrograms::thresholdUniforms(meta.image.width(), meta.image.height(), invert, threshold),
               QStringLiteral("着色器黑白化图片["));
}

}  // namespace kx

#include "image_tools/filter/image_handle.h"

#include <QtConcurrent/QtConcurrentRun>

#include "foundation/file_log/log_ex.h"
#include "foundation/log/l_time.h"
#include "foundation/util/num_ex.h"
#include "image_tools/filter/filter_programs.h"

namespace kx {

namespace {

using FilterPrograms::Program;

QFuture<ImageMeta> run(const ImageMeta& meta, Program program, FilterPrograms::Uniforms uniforms,
                       const QString& label) {
    // Each run keeps its own start: runs overlap on the workers, so a shared stack of starts would
    // hand one run another's time.
    const qint64 start = LTime::monotonicNow();
    const QImage image = meta.image;
    const QString size = filesize(meta.length());
    return QtConcurrent::run([image, program, uniforms, label, size, start] {
        if (image.isNull()) throw ImageFilterError();
        QImage out = FilterPrograms::runParallel(program, uniforms, image);
        LogEx::writeToLog(label + size + QStringLiteral("]耗时:") + LTime::diffTime(start), LogEx::kPerfLog);
        return ImageMeta{std::move(out), std::nullopt, ImageByteFormat::rawRgba};
    });
}

}  // namespace

QFuture<ImageMeta> ImageHandle::grayImageShader(const ImageMeta& meta, double brightness, double contrast,
                                                bool invert) {
    LogEx::writeToLog(
        QStringLiteral("grayImageShader 着色器灰度化图片[") + filesize(meta.length()) + QStringLiteral("]}"),
        LogEx::kPerfLog);
    return run(
        meta, Program::gray,
        FilterPrograms::grayUniforms(meta.image.width(), meta.image.height(), invert, contrast, brightness),
        QStringLiteral("着色器灰度化图片["));
}

QFuture<ImageMeta> ImageHandle::sealImageShader(const ImageMeta& meta, bool invert, double threshold) {
    return run(meta, Program::seal,
               FilterPrograms::thresholdUniforms(meta.image.width(), meta.image.height(), invert, threshold),
               QStringLiteral("着色器印章化图片["));
}

QFuture<ImageMeta> ImageHandle::bwImageShader(const ImageMeta& meta, bool invert, double threshold) {
    return run(meta, Program::bw,
               FilterPrograms::thresholdUniforms(meta.image.width(), meta.image.height(), invert, threshold),
               QStringLiteral("着色器黑白化图片["));
}

}  // namespace kx

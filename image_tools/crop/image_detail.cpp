/*
 * Decodes picture bytes through QImageReader, by the caller's format or by content, into one frame
 * for a still picture or a row of frames with matching delays for an animation.
 */
#include "image_tools/crop/image_detail.h"

#include <QBuffer>
#include <QImageReader>

#include "image_tools/crop/crop_errors.h"

namespace kx {

namespace {

QByteArray formatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::jpeg:
            return "jpeg";
        case ImageFormat::png:
            return "png";
        case ImageFormat::bmp:
            return "bmp";
        case ImageFormat::ico:
            return "ico";
        case ImageFormat::webp:
            return "webp";
    }
    return {};
}

}  // namespace

ImageDetail imageImageParser(const QByteArray& bytes, std::optional<ImageFormat> inputFormat) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader;
    if (inputFormat) {
        reader.setDecideFormatFromContent(false);
        reader.setFormat(formatName(*inputFormat));
    }
    reader.setDevice(&buffer);
    // Qt applies every orientation value, the mirrored ones included, to each frame.
    reader.setAutoTransform(true);

    ImageDetail detail;
    // Several images alone do not make an animation: an ico with three sizes takes the still path,
    // so its first image is the one frame kept.
    const bool animated = reader.supportsAnimation() && reader.imageCount() > 1;
    do {
        QImage frame;
        // A frame that fails to decode ends the loop but keeps those before it; failure on the
        // first leaves frames empty, which throws below.
        if (!reader.read(&frame) || frame.isNull()) break;
        detail.frames.push_back(std::move(frame));
        if (animated) detail.frameDelays.push_back(reader.nextImageDelay());
    } while (animated && reader.canRead());

    if (detail.isNull()) throw InvalidInputFormatError();
    detail.width = detail.image().width();
    detail.height = detail.image().height();
    return detail;
}

}  // namespace kx

#pragma once

#include <QByteArray>
#include <QImage>
#include <functional>
#include <optional>
#include <vector>

namespace kx {

enum class ImageFormat { jpeg, png, bmp, ico, webp };

// A decoded picture: every frame (one for a still picture), already turned upright.
struct ImageDetail {
    std::vector<QImage> frames;
    // Milliseconds each frame shows; empty for a still picture.
    std::vector<int> frameDelays;
    double width = 0;
    double height = 0;

    const QImage& image() const { return frames.front(); }
    bool isNull() const { return frames.empty() || frames.front().isNull(); }
};

// Decodes by the given format, or by the content when none is given, applying the picture's
// orientation tag (all eight values). Throws InvalidInputFormatError when nothing decodes.
ImageDetail imageImageParser(const QByteArray& bytes, std::optional<ImageFormat> inputFormat = std::nullopt);

using ImageParser = std::function<ImageDetail(const QByteArray&, std::optional<ImageFormat>)>;
inline const ImageParser defaultImageParser = [](const QByteArray& bytes, std::optional<ImageFormat> format) {
    return imageImageParser(bytes, format);
};

}  // namespace kx

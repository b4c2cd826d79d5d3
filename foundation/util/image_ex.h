#pragma once

#include <QByteArray>
#include <QImage>
#include <QMatrix4x4>
#include <QString>
#include <QTransform>
#include <optional>

class QWidget;

namespace kx {

// Raw RGBA is 8 bits a channel, rows top to bottom, straight (not premultiplied) alpha.
enum class ImageByteFormat { png, rawRgba };

namespace ImageEx {
// Nothing when the image is null or cannot be encoded.
std::optional<QByteArray> toBytes(const QImage& image, ImageByteFormat format = ImageByteFormat::png);
// width * height * 4 bytes.
std::optional<QByteArray> toPixels(const QImage& image);
// PNG, replacing the file; the path, or nothing when no bytes come out or no path is given.
std::optional<QString> saveToFile(const QImage& image, const QString& path);
// A new image holding the picture mapped through the matrix, sized to the mapped bounds.
QImage transformSync(const QImage& image, const QTransform& matrix);
QImage transformSync(const QImage& image, const QMatrix4x4& matrix);
QImage scaleSync(const QImage& image, double sx, double sy);
}  // namespace ImageEx

namespace Uint8ListImageEx {
// A null image when the buffer is shorter than width * height * 4 or the size is not positive.
QImage toImageFromPixels(const QByteArray& rgba, int width, int height);
}  // namespace Uint8ListImageEx

// The most memory one decoded picture may take, in MB. Qt's own default of 128 MB refuses a
// 6000 x 6000 photo that the import would only scale down; a header claiming more than this is
// refused before anything is allocated.
inline constexpr int kImageReaderAllocationLimitMb = 1024;
// Puts the limit above on every image reader of the process; start-up does it once.
void installImageReaderAllocationLimit();

namespace ImageStringEx {
QImage toImageFromFile(const QString& path, QString* error = nullptr);
// A bare Base64 text or a data URL (only the part after the last comma is decoded).
QImage toImageFromBase64(const QString& text);
}  // namespace ImageStringEx

// Assets are compiled in as Qt resources under ":/" with their repository path ("assets/...");
// a package prefix ("packages/<name>/") names the same tree.
QString assetResourcePath(const QString& key);
std::optional<QString> loadAssetString(const QString& key, const QString& package = {},
                                       const QString& prefix = QStringLiteral("assets/"));
// A null image for an empty key or a missing asset.
QImage loadAssetImage(const QString& key);

// The widget as it is drawn now, at pixel ratio 1; a null image for no widget.
QImage captureImage(QWidget* widget);

}  // namespace kx

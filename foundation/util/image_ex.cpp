/*
 * Turns pictures into bytes, files or transformed copies, and reads them from raw pixels, Base64
 * text, files, compiled-in assets or a widget. Saving and raw pixels both go through toBytes, and
 * the matrix and scale variants all end in the QTransform one. Failure comes back as a null image
 * or an empty optional. Nothing is kept between calls except the allocation limit, which holds for
 * image readers across the process.
 */
#include "foundation/util/image_ex.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QWidget>
#include <cmath>

#include "foundation/log/l.h"
#include "foundation/util/file_ex.h"
#include "foundation/util/string_ex.h"

namespace kx {

std::optional<QByteArray> ImageEx::toBytes(const QImage& image, ImageByteFormat format) {
    if (image.isNull()) return std::nullopt;
    if (format == ImageByteFormat::rawRgba) {
        // Whatever the source format, this gives four bytes a pixel in red, green, blue, alpha
        // order, which the row size below relies on.
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        QByteArray bytes;
        const qsizetype rowBytes = qsizetype(rgba.width()) * 4;
        bytes.reserve(rowBytes * rgba.height());
        // Scan lines may be padded; the buffer is packed.
        for (int y = 0; y < rgba.height(); ++y) {
            bytes.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rowBytes);
        }
        return bytes;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty()) return std::nullopt;
    return bytes;
}

std::optional<QByteArray> ImageEx::toPixels(const QImage& image) {
    return toBytes(image, ImageByteFormat::rawRgba);
}

std::optional<QString> ImageEx::saveToFile(const QImage& image, const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    const auto bytes = toBytes(image);
    if (!bytes) return std::nullopt;
    const FileWriteResult written = FileEx::writeBytes(path, *bytes);
    if (!written) return std::nullopt;
    return written.path;
}

QImage ImageEx::transformSync(const QImage& image, const QTransform& matrix) {
    if (image.isNull()) return {};
    // The mapped bounds need not start at the origin: a quarter turn of a 40 x 20 picture covers x
    // from -20 to 0 and y from 0 to 40, so the result is 20 x 40.
    const QRectF bounds = matrix.mapRect(QRectF(0, 0, image.width(), image.height()));
    // Rounding up keeps a partly covered last column (5 pixels at half scale give 3), and the
    // floor of 1 keeps a scale of zero from asking for an empty, null image.
    const int width = std::max(1, int(std::ceil(bounds.width())));
    const int height = std::max(1, int(std::ceil(bounds.height())));
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, which would show wherever the picture does not
    // reach.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    // Qt applies the left factor first, so the shift works on mapped coordinates: a left edge at
    // -20 moves to 0.
    painter.setTransform(matrix * QTransform::fromTranslate(-bounds.left(), -bounds.top()));
    painter.drawImage(QPointF(0, 0), image);
    painter.end();
    return out;
}

QImage ImageEx::transformSync(const QImage& image, const QMatrix4x4& matrix) {
    // The conversion drops the third row and column, so any depth in the matrix is lost.
    return transformSync(image, matrix.toTransform());
}

QImage ImageEx::scaleSync(const QImage& image, double sx, double sy) {
    return transformSync(image, QTransform::fromScale(sx, sy));
}

QImage Uint8ListImageEx::toImageFromPixels(const QByteArray& rgba, int width, int height) {
    // Widening before multiplying keeps the size check from overflowing int: 40000 x 20000 pixels
    // need 3.2 billion bytes. A longer buffer is accepted and its surplus ignored.
    if (width <= 0 || height <= 0 || rgba.size() < qsizetype(width) * height * 4) return {};
    QImage view(reinterpret_cast<const uchar*>(rgba.constData()), width, height, width * 4,
                QImage::Format_RGBA8888);
    // The view only borrows the caller's bytes; the deep copy lets the result outlive them.
    return view.copy();
}

void installImageReaderAllocationLimit() {
    QImageReader::setAllocationLimit(kImageReaderAllocationLimitMb);
}

QImage ImageStringEx::toImageFromFile(const QString& path, QString* error) {
    return FileEx::toImage(path, error);
}

QImage ImageStringEx::toImageFromBase64(const QString& text) {
    // The Base64 alphabet has no comma, so the last one can only close a data URL's header.
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    const QString data = comma >= 0 ? text.mid(comma + 1) : text;
    return QImage::fromData(QByteArray::fromBase64(data.trimmed().toLatin1()));
}

QString assetResourcePath(const QString& key) {
    if (key.startsWith(QLatin1String(":/"))) return key;
    QString path = key;
    if (path.startsWith(QLatin1String("packages/"))) {
        // The search starts after the 9 characters of "packages/", so it finds the slash that ends
        // the package name: "packages/kx_module/assets/a.png" becomes ":/assets/a.png". With no
        // such slash the path is left empty.
        const qsizetype slash = path.indexOf(QLatin1Char('/'), 9);
        path = slash < 0 ? QString() : path.mid(slash + 1);
    }
    return QStringLiteral(":/") + path;
}

std::optional<QString> loadAssetString(const QString& key, const QString& package, const QString& prefix) {
    const QString path = key.startsWith(QLatin1String(":/"))
                             ? key
                             : assetResourcePath(StringEx::ensurePackagePrefix(key, package, prefix));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

QImage loadAssetImage(const QString& key) {
    if (key.isEmpty()) return {};
    const QString path = key.startsWith(QLatin1String(":/"))
                             ? key
                             : assetResourcePath(StringEx::ensurePackagePrefix(
                                   key, {}, QStringLiteral("packages/kx_module/")));
    // Our assets are named by their format. Left to detect it, the reader would load every image
    // format plug-in to ask it, which start-up cannot afford.
    QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
    // The suffix alone now picks the decoder, so an asset whose content does not match its suffix
    // fails to load.
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    return reader.read();
}

QImage captureImage(QWidget* widget) {
    if (!widget) return {};
    QImage image = widget->grab().toImage();
    if (image.isNull()) {
        L::e(QStringLiteral("capture of %1 gave no picture")
                 .arg(QString::fromUtf8(widget->metaObject()->className())));
        return {};
    }
    // All device pixels stay; only the logical size changes. A widget 100 wide on a screen of
    // ratio 2 gives an image 200 wide in both measures.
    image.setDevicePixelRatio(1.0);
    return image;
}

}  // namespace kx

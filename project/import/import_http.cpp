/*
 * Turns a web address into import content, with the type taken from the address choosing the
 * branch. Pictures, SVG, G-code and text pass through fetchBody, which checks the scheme, stores
 * the body in a temporary folder and applies the size cap before reading it. An archive is instead
 * downloaded to the downloads folder and handed to readArchive. Failures travel inside the
 * returned future, so a failed download skips the later steps and reaches the caller as it is.
 */
#include "project/import/import_http.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "canvas/vector/vector_string_ex.h"
#include "foundation/error/r_exception.h"
#include "foundation/net/hxc_string_ex.h"
#include "foundation/util/file_folders.h"
#include "foundation/util/mime_ex.h"
#include "project/import/tq_string_ex.h"

namespace kx {

namespace {

QByteArray readCapped(const QString& path, const QString& url, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RException(QStringLiteral("cannot read the download of ") + url);
    // The size is checked before readAll, so an oversized body never enters memory. Exactly
    // maxBytes still passes: with the default cap, 67108864 bytes are read and 67108865 throw.
    if (file.size() > maxBytes)
        throw RException(QStringLiteral("%1 is larger than %2 bytes").arg(url).arg(maxBytes));
    return file.readAll();
}

QImage decodePicture(const QByteArray& body, const QString& url) {
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, so a photo saved sideways comes out upright,
    // with width and height swapped.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw RException(QStringLiteral("%1 is not a picture: %2").arg(url, reader.errorString()));
    return image;
}

// Archives keep their name in the downloads folder; a name that is no plain file name is not used.
QString archiveDownloadPath(const QString& typeName) {
    // Keeps what follows the last slash: "/shared/box.tq2" gives "box.tq2", while a path ending in
    // a slash gives an empty name and takes the fallback.
    QString name = QFileInfo(typeName).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("download.tq2");
    return cacheFilePath(name, QStringLiteral("downloads"));
}

QFuture<ImportFile::FileContent> withText(
    const QString& url, std::function<void(ImportFile::FileContent&, const QString&)> take) {
    // The callback fills one field and leaves the others empty, which is how the importer later
    // knows what it got. Invalid UTF-8 becomes replacement characters rather than an error.
    return ImportHttp::fetchBody(url).then(QtFuture::Launch::Sync, [take](const QByteArray& body) {
        ImportFile::FileContent content;
        take(content, QString::fromUtf8(body));
        return content;
    });
}

}  // namespace

namespace ImageStringEx {

QFuture<QImage> toImageFromHttp(const QString& url) {
    return ImportHttp::fetchBody(url).then(
        QtFuture::Launch::Sync, [url](const QByteArray& body) { return decodePicture(body, url); });
}

}  // namespace ImageStringEx

namespace ImportHttp {

bool isWebAddress(const QString& url) {
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

QFuture<QByteArray> fetchBody(const QString& url, qint64 maxBytes) {
    if (!isWebAddress(url))
        return QtFuture::makeExceptionalFuture<QByteArray>(
            std::make_exception_ptr(RException(QStringLiteral("not a web address: ") + url)));
    // QTemporaryDir deletes its folder when destroyed. The continuation below holds a share, so
    // the body is still on disk when readCapped opens it.
    auto folder = std::make_shared<QTemporaryDir>();
    if (!folder->isValid())
        return QtFuture::makeExceptionalFuture<QByteArray>(
            std::make_exception_ptr(RException(QStringLiteral("no temporary folder for ") + url)));
    const QString path = folder->filePath(QStringLiteral("body"));
    return HxcStringEx::download(url, path).then(
        QtFuture::Launch::Sync,
        [folder, path, url, maxBytes](const HxcResponse&) { return readCapped(path, url, maxBytes); });
}

QFuture<ImportFile::FileContent> readWebAddress(const QString& url) {
    const QString urlPath = QUrl(url).path();
    const QString typeName = MimeEx::mimeType(url).value_or(urlPath);
    if (TqStringEx::isTq2File(typeName)) {
        const QString path = archiveDownloadPath(typeName);
        // readArchive itself returns a future, so the nested result is unwrapped into one.
        return HxcStringEx::download(url, path)
            .then(QCoreApplication::instance(),
                  [path](const HxcResponse&) { return ImportFile::readArchive(path); })
            .unwrap();
    }
    // ".nc" is also another format's extension: the path decides, as it does for local files.
    if (TqStringEx::isGCodeFile(typeName) || TqStringEx::isGCodeFile(urlPath))
        return withText(url, [](ImportFile::FileContent& c, const QString& text) { c.gcode = text; });
    // Must come before the "image" test: "image/svg+xml" matches both and would otherwise be
    // decoded as a bitmap.
    if (typeName.toLower().startsWith(QLatin1String("image/svg")))
        return withText(url, [](ImportFile::FileContent& c, const QString& text) { c.svgXml = text; });
    if (typeName.startsWith(QLatin1String("image"))) {
        return ImageStringEx::toImageFromHttp(url).then(QtFuture::Launch::Sync, [](const QImage& image) {
            ImportFile::FileContent content;
            content.image = image;
            return content;
        });
    }
    // A text type says little, so the body decides: G-code first, then a closing svg tag, and
    // plain text for the rest.
    if (typeName.startsWith(QLatin1String("text/"))) {
        return withText(url, [](ImportFile::FileContent& c, const QString& text) {
            if (VectorStringEx::isGCodeContent(text))
                c.gcode = text;
            else if (text.contains(QLatin1String("</svg>")))
                c.svgXml = text;
            else
                c.text = text;
        });
    }
    // Other types are not requested at all; the empty content succeeds and yields no element.
    return QtFuture::makeReadyFuture(ImportFile::FileContent{});
}

}  // namespace ImportHttp

}  // namespace kx

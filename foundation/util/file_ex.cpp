#include "foundation/util/file_ex.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include "foundation/util/list_ex.h"

namespace kx {

namespace {

bool ensureParent(const QString& path) {
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

}  // namespace

std::optional<QString> FileEx::writeBytes(const QString& path, const QByteArray& bytes, WriteMode mode) {
    if (path.isEmpty() || !ensureParent(path)) return std::nullopt;
    if (mode == WriteMode::replace) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
        if (file.write(bytes) != bytes.size()) {
            file.cancelWriting();
            return std::nullopt;
        }
        if (!file.commit()) return std::nullopt;
        return path;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return std::nullopt;
    if (file.write(bytes) != bytes.size() || !file.flush()) return std::nullopt;
    return path;
}

std::optional<QString> FileEx::writeString(const QString& path, const QString& text, WriteMode mode) {
    return writeBytes(path, text.toUtf8(), mode);
}

std::optional<QString> FileEx::writeStringSync(const QString& path, const QString& text) {
    return writeBytes(path, text.toUtf8(), WriteMode::append);
}

std::optional<QString> FileEx::writeImage(const QString& path, const QImage& image) {
    if (image.isNull() || path.isEmpty() || !ensureParent(path)) return std::nullopt;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return std::nullopt;
    }
    if (!file.commit()) return std::nullopt;
    return path;
}

std::optional<QByteArray> FileEx::readBytesSync(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

std::optional<QString> FileEx::readString(const QString& path) {
    return readStringSync(path);
}

std::optional<QString> FileEx::readStringSync(const QString& path) {
    const auto bytes = readBytesSync(path);
    if (!bytes) return std::nullopt;
    return ListIntEx::decode(*bytes);
}

qint64 FileEx::fileSizeSync(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

QImage FileEx::toImage(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

void FileEx::deleteSafe(const QString& path) {
    QFile::remove(path);
}

void DirectoryEx::deleteSafe(const QString& path) {
    if (!path.isEmpty()) QDir(path).removeRecursively();
}

QString DirectoryEx::ensureDirectory(const QString& path) {
    QDir().mkpath(path);
    return path;
}

QString FileStringEx::ensureDirectory(const QString& path) {
    return DirectoryEx::ensureDirectory(path);
}

QString FileStringEx::ensureParentDirectory(const QString& path) {
    return DirectoryEx::ensureDirectory(QFileInfo(path).absolutePath());
}

bool FileStringEx::isFile(const QString& path) {
    return QFileInfo(path).isFile();
}

bool FileStringEx::isExistsSync(const QString& path) {
    return QFileInfo(path).isFile();
}

}  // namespace kx

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

struct zip;

namespace kx {

class ZipArchive;

// One entry of a decoded zip directory. Its content is read on demand from the open archive, so an
// entry is only usable inside the `ZipEx::readZipFile` action that handed it out.
struct ZipArchiveFile {
    QString name;
    qint64 size = 0;  // uncompressed
    qint64 compressedSize = 0;
    bool isFile = true;
    QDateTime lastModified;

    // The entry's bytes; none for a folder entry.
    std::optional<QByteArray> readBytes() const;
    // The entry's bytes decoded as UTF-8; none for a folder entry.
    std::optional<QString> readString() const;
    // The entry's bytes decoded as an image; none for a folder entry or bytes that are no image.
    std::optional<QImage> readImage() const;

private:
    friend class ZipArchive;
    const ZipArchive* archive_ = nullptr;
    std::uint64_t index_ = 0;
};

// The directory of an open zip archive with its entries in archive order. Every name has been
// checked to be a safe relative path and every size to be within the archive's entry cap.
class ZipArchive {
public:
    // 256 MiB: far above any project picture, far below what a crafted archive could claim.
    static constexpr qint64 kDefaultMaxEntrySize = qint64(256) * 1024 * 1024;

    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    // Opens and decodes; throws `ZipException` for a missing or broken archive, an unsafe entry
    // name or an entry larger than `maxEntrySize`.
    static std::unique_ptr<ZipArchive> open(const QString& path, qint64 maxEntrySize = kDefaultMaxEntrySize);

    const QString& path() const { return path_; }
    const QList<ZipArchiveFile>& files() const { return files_; }
    const ZipArchiveFile* findFile(const QString& name) const;

    // The named entry decoded as an image; none for no name, no such entry or no image.
    std::optional<QImage> readImage(const std::optional<QString>& name) const;

private:
    friend struct ZipArchiveFile;
    ZipArchive() = default;
    QByteArray read(const ZipArchiveFile& file) const;

    zip* zip_ = nullptr;
    QString path_;
    qint64 maxEntrySize_ = kDefaultMaxEntrySize;
    QList<ZipArchiveFile> files_;
};

}  // namespace kx

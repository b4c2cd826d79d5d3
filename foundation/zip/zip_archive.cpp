/*
 * Reads zip archives through libzip in two stages. Opening walks the directory once, checks each
 * entry's name and declared size, and records a list of entries; content is inflated only when an
 * entry is read. Each entry keeps a pointer to its archive and its index there, so reads go back
 * through the archive's handle and end with it. Text and image reads are built on the same byte
 * read, which enforces the size limits again while inflating.
 */
#include "foundation/zip/zip_archive.h"

#include <zip.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "foundation/startup/program_end.h"
#include "foundation/zip/zip_entry_name.h"
#include "foundation/zip/zip_exception.h"

namespace kx {

namespace {

QString libzipError(int code) {
    // zip_open leaves no handle to ask when it fails, so its code is turned into text through a
    // temporary error object. The text is copied before zip_error_fini releases what it may point
    // into.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

}  // namespace

ZipArchive::~ZipArchive() {
    // The archive was opened read-only, so discarding just releases the handle.
    if (zip_) zip_discard(zip_);
}

std::unique_ptr<ZipArchive> ZipArchive::open(const QString& path, qint64 maxEntrySize) {
    int code = 0;
    zip_t* handle = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!handle)
        throw ZipException(QStringLiteral("cannot open zip file %1: %2").arg(path, libzipError(code)));
    // The archive takes the handle before the entries are checked, so a throw in the loop below
    // still releases it through the destructor.
    std::unique_ptr<ZipArchive> archive(new ZipArchive());
    archive->zip_ = handle;
    archive->path_ = path;
    archive->maxEntrySize_ = maxEntrySize;

    const zip_int64_t count = zip_get_num_entries(handle, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(handle, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            throw ZipException(QStringLiteral("cannot read entry %1 of %2: %3")
                                   .arg(i)
                                   .arg(path, QString::fromUtf8(zip_strerror(handle))));
        }
        ZipArchiveFile file;
        file.name = QString::fromUtf8(st.name);
        if (!ZipEntryName::isSafe(file.name)) {
            throw ZipException(
                QStringLiteral("zip file %1 holds an unsafe entry name \"%2\"").arg(path, file.name));
        }
        file.isFile = !file.name.endsWith(u'/');
        file.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        file.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
        // Compared unsigned, because a huge declared size could turn negative as qint64 and slip
        // under the cap. With the default cap, 268435456 bytes pass and 268435457 throw. An
        // unknown size stays 0 from zip_stat_init and passes here.
        if (st.size > zip_uint64_t(maxEntrySize)) {
            throw ZipException(
                QStringLiteral("entry \"%1\" of zip file %2 is too large (%3 bytes, at most %4)")
                    .arg(file.name, path)
                    .arg(qulonglong(st.size))
                    .arg(maxEntrySize));
        }
        if (st.valid & ZIP_STAT_MTIME) file.lastModified = QDateTime::fromSecsSinceEpoch(st.mtime);
        // The archive lives on the heap behind the unique_ptr, so this address stays valid when
        // the pointer is returned to the caller.
        file.archive_ = archive.get();
        file.index_ = zip_uint64_t(i);
        archive->files_.append(file);
    }
    return archive;
}

const ZipArchiveFile* ZipArchive::findFile(const QString& name) const {
    for (const ZipArchiveFile& file : files_) {
        // The match is exact and case-sensitive; of duplicate names the first in archive order
        // wins. The pointer refers into files_ and is valid only while the archive lives.
        if (file.name == name) return &file;
    }
    return nullptr;
}

std::optional<QImage> ZipArchive::readImage(const std::optional<QString>& name) const {
    if (!name) return std::nullopt;
    const ZipArchiveFile* file = findFile(*name);
    if (!file) return std::nullopt;
    return file->readImage();
}

QByteArray ZipArchive::read(const ZipArchiveFile& file) const {
    zip_file_t* entry = zip_fopen_index(zip_, file.index_, 0);
    if (!entry) {
        throw ZipException(QStringLiteral("cannot open entry \"%1\" of %2: %3")
                               .arg(file.name, path_, QString::fromUtf8(zip_strerror(zip_))));
    }
    QByteArray bytes;
    // The declared size was capped when the archive was opened, which bounds this allocation.
    bytes.reserve(qsizetype(file.size));
    char chunk[64 * 1024];
    QString failure;
    bool stopped = false;
    for (;;) {
        // An entry of hundreds of MB inflates for seconds; the program's end does not wait for it.
        if (ProgramEnd::raised()) {
            stopped = true;
            break;
        }
        // Returns the bytes read, 0 at the end or a negative value on error. For a declared size
        // of 70000, chunks of 65536 and 4464 bytes are accepted, while one byte more makes 70001
        // and ends the read as a failure.
        const zip_int64_t n = zip_fread(entry, chunk, sizeof chunk);
        if (n < 0) {
            failure = QString::fromUtf8(zip_file_strerror(entry));
            break;
        }
        if (n == 0) break;
        // The directory's size is only a claim; never inflate past it or past the cap.
        if (bytes.size() + n > file.size || bytes.size() + n > maxEntrySize_) {
            failure = QStringLiteral("content is larger than the %1 bytes it declares").arg(file.size);
            break;
        }
        bytes.append(chunk, qsizetype(n));
    }
    // The loop only records why it ended, so the entry is closed here once before either exception
    // leaves.
    zip_fclose(entry);
    if (stopped) throw ReadStopped();
    if (!failure.isEmpty()) {
        throw ZipException(
            QStringLiteral("cannot read entry \"%1\" of %2: %3").arg(file.name, path_, failure));
    }
    return bytes;
}

std::optional<QByteArray> ZipArchiveFile::readBytes() const {
    if (!isFile || !archive_) return std::nullopt;
    return archive_->read(*this);
}

std::optional<QString> ZipArchiveFile::readString() const {
    std::optional<QByteArray> bytes = readBytes();
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

std::optional<QImage> ZipArchiveFile::readImage() const {
    std::optional<QByteArray> bytes = readBytes();
    if (!bytes || bytes->isEmpty()) return std::nullopt;
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the image's metadata, such as a rotated photo's, which
    // QImageReader otherwise ignores.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace kx

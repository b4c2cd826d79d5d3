/*
 * Writes a zip archive through libzip: create opens it, the add methods queue entries, and close
 * makes libzip read the sources and write the file. Until close succeeds, sources must stay
 * readable and added bytes must stay in memory. Names go through one claiming step that refuses
 * bad paths and numbers duplicates, so the add methods return the name really used. Directories
 * are added recursively on top of the file and folder methods. A null handle means that nothing is
 * open.
 */
#include "foundation/zip/zip_file_encoder.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/zip/zip_entry_name.h"
#include "foundation/zip/zip_exception.h"

namespace kx {

ZipFileEncoder::~ZipFileEncoder() {
    // An archive that was never closed is dropped here and its queued entries are not written.
    if (zip_) zip_discard(zip_);
}

void ZipFileEncoder::create(const QString& zipPath, const QDateTime& modified) {
    if (zip_) throw ZipException(QStringLiteral("zip file %1 is already being written").arg(path_));
    QFileInfo info(zipPath);
    QDir().mkpath(info.absolutePath());
    int error = 0;
    // ZIP_TRUNCATE ignores the entries of an existing file, so the archive starts empty.
    zip_ = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip_) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        QString cause = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw ZipException(QStringLiteral("cannot create zip file %1: %2").arg(zipPath, cause));
    }
    // Set only after a successful open, so a failed create leaves the encoder closed and ready for
    // another try.
    path_ = zipPath;
    modified_ = modified;
    names_.clear();
}

void ZipFileEncoder::requireOpen() const {
    if (!zip_) throw ZipException(QStringLiteral("no zip file is open for writing"));
}

void ZipFileEncoder::fail(const QString& what) const {
    // Needs an open handle, since the cause is the last error libzip stored in it.
    throw ZipException(
        QStringLiteral("%1 in %2: %3").arg(what, path_, QString::fromUtf8(zip_strerror(zip_))));
}

QString ZipFileEncoder::claimName(const QString& wanted) {
    if (!ZipEntryName::isSafe(wanted))
        throw ZipException(QStringLiteral("unsafe zip entry name \"%1\"").arg(wanted));
    // Adding "a.txt" twice yields "a.txt" and then "a (2).txt"; a second "logs/" becomes "logs
    // (2)/". The result is recorded too, so a third "a.txt" moves on to "a (3).txt".
    QString name = ZipEntryName::unique(wanted, names_);
    names_.insert(name);
    return name;
}

QString ZipFileEncoder::addFile(const QString& filePath, const QString& entryName) {
    requireOpen();
    QFileInfo info(filePath);
    if (!info.isFile()) throw ZipException(QStringLiteral("no file at %1").arg(filePath));
    // The content is read only at close, so this trial open reports an unreadable file now, with
    // its own path, instead of failing the whole archive later.
    QFile probe(filePath);
    if (!probe.open(QIODevice::ReadOnly)) {
        throw ZipException(QStringLiteral("cannot read %1: %2").arg(filePath, probe.errorString()));
    }
    probe.close();
    const QString name = claimName(entryName.isEmpty() ? info.fileName() : entryName);
    // The length is fixed now: a log that grows while the archive is written is cut at this size
    // instead of failing the whole archive.
    zip_source_t* source = zip_source_file(zip_, QFile::encodeName(filePath).constData(), 0, info.size());
    if (!source) fail(QStringLiteral("cannot add %1").arg(filePath));
    const zip_int64_t index = zip_file_add(zip_, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // zip_file_add takes ownership of the source only on success; after a failure it must be
        // freed here, and after a success it must not be.
        zip_source_free(source);
        fail(QStringLiteral("cannot add %1").arg(filePath));
    }
    return name;
}

QString ZipFileEncoder::addBytes(const QString& entryName, const QByteArray& bytes) {
    requireOpen();
    const QString name = claimName(entryName);
    // libzip reads the buffer only at close, so the encoder keeps the bytes until then.
    const QByteArray& kept = buffers_.emplace_back(bytes);
    zip_source_t* source = zip_source_buffer(zip_, kept.constData(), zip_uint64_t(kept.size()), 0);
    if (!source) fail(QStringLiteral("cannot add entry %1").arg(name));
    const zip_int64_t index = zip_file_add(zip_, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        fail(QStringLiteral("cannot add entry %1").arg(name));
    }
    // A buffer has no file time of its own, so the entry gets the time given to create. addFile
    // sets none and leaves the time to the file source.
    zip_file_set_mtime(zip_, zip_uint64_t(index), time_t(modified_.toSecsSinceEpoch()), 0);
    return name;
}

QString ZipFileEncoder::addFolderEntry(const QString& wantedName) {
    // The trailing slash makes the name claim treat this as a folder, so a number goes at the end
    // even when the name has a dot: "v1.2/" becomes "v1.2 (2)/".
    const QString name = claimName(wantedName.endsWith(u'/') ? wantedName : wantedName + u'/');
    // zip_dir_add appends the slash itself, so it is taken off here.
    const zip_int64_t index = zip_dir_add(zip_, name.chopped(1).toUtf8().constData(), ZIP_FL_ENC_UTF_8);
    if (index < 0) fail(QStringLiteral("cannot add folder %1").arg(name));
    zip_file_set_mtime(zip_, zip_uint64_t(index), time_t(modified_.toSecsSinceEpoch()), 0);
    return name;
}

QString ZipFileEncoder::addDirectory(const QString& dirPath, const QString& entryName) {
    requireOpen();
    QFileInfo info(dirPath);
    if (!info.isDir()) throw ZipException(QStringLiteral("no folder at %1").arg(dirPath));
    const QString folder = addFolderEntry(entryName.isEmpty() ? info.fileName() : entryName);
    // The content goes under the claimed name, not the wanted one; a folder renamed to "logs (2)/"
    // keeps its files together.
    addDirectoryContent(info.absoluteFilePath(), folder);
    return folder;
}

// Adds one level and recurses into subfolders, with prefix being the parent's entry name including
// its slash: "logs/" and a folder "old" give "logs/old/". Sorting by name with folders last gives
// a repeatable entry order.
void ZipFileEncoder::addDirectoryContent(const QString& dirPath, const QString& prefix) {
    const QFileInfoList entries = QDir(dirPath).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsLast);
    for (const QFileInfo& entry : entries) {
        // Following links could pull in content from outside the folder or recurse endlessly
        // through a link to a parent.
        if (entry.isSymLink()) continue;
        if (entry.isDir()) {
            const QString folder = addFolderEntry(prefix + entry.fileName());
            addDirectoryContent(entry.absoluteFilePath(), folder);
        } else if (entry.isFile()) {
            // Entries that are neither folder nor regular file, such as sockets, match no branch
            // and are left out.
            addFile(entry.absoluteFilePath(), prefix + entry.fileName());
        }
    }
}

void ZipFileEncoder::close() {
    requireOpen();
    if (zip_close(zip_) != 0) {
        // A failed zip_close leaves the handle open, so it must be discarded here. The cause is
        // copied first because discarding frees the error text with it.
        const QString cause = QString::fromUtf8(zip_strerror(zip_));
        zip_discard(zip_);
        zip_ = nullptr;
        buffers_.clear();
        throw ZipException(QStringLiteral("cannot write zip file %1: %2").arg(path_, cause));
    }
    zip_ = nullptr;
    // Released only after zip_close, which reads these buffers. With the handle null as well, the
    // encoder can create another archive.
    buffers_.clear();
}

namespace ZipFileEncoderEx {

QString writeString(ZipFileEncoder& encoder, const QString& text, const QString& entryName) {
    return encoder.addBytes(entryName, text.toUtf8());
}

}  // namespace ZipFileEncoderEx

}  // namespace kx

/*
 * Writes files so that a replacement appears under its name only once complete, and reads them
 * back with failures answered as values. Text goes through writeBytes as UTF-8. Replacing bytes or
 * a picture means creating the parent folder, filling a QSaveFile and passing it to commitChecked,
 * which flushes, syncs and then renames. Appending goes straight to the target without that sync.
 */
#include "foundation/util/file_ex.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <cerrno>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "foundation/log/l.h"
#include "foundation/util/list_ex.h"
#include "foundation/util/stoppable_file.h"

namespace kx {

namespace {

// An empty reason must not get through: ok() tests for an empty error, so the failed write would
// count as done.
FileWriteResult failed(const QString& path, const QString& why) {
    L::w(QStringLiteral("cannot write %1: %2").arg(path, why));
    return {path, why.isEmpty() ? QStringLiteral("unknown error") : why};
}

// The reason a write cannot start, or nothing when the parent folder is there.
std::optional<QString> parentProblem(const QString& path) {
    if (path.isEmpty()) return QStringLiteral("no file name");
    // A bare file name resolves against the current directory, so the folder is not empty here.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot create the folder %1").arg(folder);
    return std::nullopt;
}

// Asks the disk to store what was written to the file, and whether it did.
bool syncToDisk(QSaveFile& file, QString* why) {
    int error = 0;
    // A hook that answers false stands in for the disk: the real sync is skipped and the error
    // becomes EIO.
    if (const auto& hook = FileEx::beforeSync(); hook && !hook(file.fileName())) {
        error = EIO;
    } else {
        const int handle = file.handle();
#if defined(Q_OS_WIN)
        if (_commit(handle) != 0) error = errno;
#else
        int answer = 0;
        // A signal can interrupt the sync before it finishes; EINTR is therefore tried again, not
        // reported as a disk error.
        do {
#if defined(Q_OS_LINUX)
            answer = ::fdatasync(handle);
#else
            answer = ::fsync(handle);
#endif
        } while (answer != 0 && errno == EINTR);
        if (answer != 0) error = errno;
#endif
    }
    if (error == 0) return true;
    *why = QStringLiteral("the disk did not store the file: %1").arg(qt_error_string(error));
    return false;
}

}  // namespace

// In replace mode a failure before the commit leaves the old file as it was. An append writes into
// the target itself, so a failure there can leave part of the bytes behind; its flush hands them
// to the system but does not wait for the disk.
FileWriteResult FileEx::writeBytes(const QString& path, const QByteArray& bytes, WriteMode mode) {
    if (const auto problem = parentProblem(path)) return failed(path, *problem);
    if (mode == WriteMode::replace) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return failed(path, file.errorString());
        if (file.write(bytes) != bytes.size()) {
            // Copied first, because cancelWriting() puts its own text in place of the real reason.
            const QString why = file.errorString();
            file.cancelWriting();
            return failed(path, why);
        }
        if (QString why; !commitChecked(file, &why)) return failed(path, why);
        return {path, {}};
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return failed(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) return failed(path, file.errorString());
    return {path, {}};
}

FileWriteResult FileEx::writeString(const QString& path, const QString& text, WriteMode mode) {
    return writeBytes(path, text.toUtf8(), mode);
}

FileWriteResult FileEx::writeStringSync(const QString& path, const QString& text) {
    return writeBytes(path, text.toUtf8(), WriteMode::append);
}

FileWriteResult FileEx::writeImage(const QString& path, const QImage& image) {
    if (image.isNull()) return failed(path, QStringLiteral("no picture"));
    if (const auto problem = parentProblem(path)) return failed(path, *problem);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return failed(path, file.errorString());
    if (!image.save(&file, "PNG")) {
        // The encoder can fail while the device is fine, and the device then has no useful text to
        // give.
        const QString why = file.error() != QFileDevice::NoError
                                ? file.errorString()
                                : QStringLiteral("cannot encode the picture");
        file.cancelWriting();
        return failed(path, why);
    }
    if (QString why; !commitChecked(file, &why)) return failed(path, why);
    return {path, {}};
}

// The order matters: a sync before the flush would miss bytes still in Qt's buffer, and a rename
// before the sync could put unsaved data under the target's name. The file must still be open, as
// the sync needs its handle.
bool FileEx::commitChecked(QSaveFile& file, QString* why) {
    const auto cancel = [&](const QString& reason) {
        if (why) *why = reason;
        file.cancelWriting();  // commit() now drops the temporary file and leaves the target as it was
        file.commit();
        return false;
    };
    // A failed flush sets error() but not what commit() looks at: check it before committing.
    if (!file.flush() || file.error() != QFileDevice::NoError) return cancel(file.errorString());
    // commit() syncs too, but ignores the answer: an I/O error, or a disk that finds itself full only
    // now (a network share, a thin disk), would be renamed over the old file as stored.
    if (QString failed; !syncToDisk(file, &failed)) return cancel(failed);
    if (file.commit()) return true;
    if (why) *why = file.errorString();
    return false;
}

// Returned by reference so that a caller can assign to it; an empty function means no hook, and
// the sync then runs as usual.
std::function<bool(const QString& path)>& FileEx::beforeSync() {
    static std::function<bool(const QString&)> hook;
    return hook;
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

// A missing file answers 0, the same as an empty one.
qint64 FileEx::fileSizeSync(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

QImage FileEx::toImage(const QString& path, QString* error) {
    StoppableFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return {};
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    // From the header: the reader's own error does not say that the picture was too large.
    const QSize size = reader.size();
    QImage image = reader.read();
    // Whatever the decoder made of a file that stopped answering is no picture.
    ProgramEnd::checkStop();
    if (image.isNull() && error) {
        *error = reader.errorString();
        const qint64 limitMb = QImageReader::allocationLimit();
        // Estimates four bytes a pixel, in 64 bits so the product cannot overflow an int. With a
        // limit of 256 MB, 10000 x 8000 pixels need 320,000,000 bytes against 268,435,456 and get
        // the clearer message. A limit of 0 means none.
        if (limitMb > 0 && size.isValid() &&
            qint64(size.width()) * size.height() * 4 > limitMb * 1024 * 1024) {
            *error = QStringLiteral(
                         "the picture of %1 x %2 pixels is larger than the %3 MB a decoded picture "
                         "may take")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(limitMb);
        }
    }
    return image;
}

void FileEx::deleteSafe(const QString& path) {
    QFile::remove(path);
}

void DirectoryEx::deleteSafe(const QString& path) {
    // An empty path would make QDir mean the current directory, and its whole content would be
    // removed.
    if (!path.isEmpty()) QDir(path).removeRecursively();
}

// The path comes back even when the folder could not be created, so the answer is no proof that it
// exists.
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

// A folder answers false here, as only files count.
bool FileStringEx::isExistsSync(const QString& path) {
    return QFileInfo(path).isFile();
}

}  // namespace kx

#pragma once

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

class QSaveFile;

namespace kx {

enum class WriteMode { replace, append };

// The written file's path, and why the write failed when it did.
struct FileWriteResult {
    QString path;
    QString error;

    bool ok() const { return error.isEmpty(); }
    explicit operator bool() const { return ok(); }
};

// File operations that never throw: failures answer nothing (std::nullopt or false), or for
// writes the reason, which is also logged.
namespace FileEx {
// Creates the parent folder and writes the text as UTF-8. A replace goes through a temporary file
// renamed over the old one, so a crash never leaves half a file.
FileWriteResult writeString(const QString& path, const QString& text, WriteMode mode = WriteMode::replace);
// Appends at once, creating the parent folder first.
FileWriteResult writeStringSync(const QString& path, const QString& text);
FileWriteResult writeBytes(const QString& path, const QByteArray& bytes, WriteMode mode = WriteMode::replace);
// PNG, replacing the file.
FileWriteResult writeImage(const QString& path, const QImage& image);
std::optional<QString> readString(const QString& path);
// The one way a QSaveFile is committed: the file replaces the target only when every byte written
// reached the disk, and is cancelled otherwise. Qt's commit() answers true when its last flush
// fails (a full disk, a size limit), leaving a cut-off file in place. The reason goes into `why`.
bool commitChecked(QSaveFile& file, QString* why = nullptr);
// Test seam: called with the target's path before commitChecked syncs the file; false makes the
// sync fail as a disk that reports an I/O error there would. Set it while no write runs.
std::function<bool(const QString& path)>& beforeSync();
// Undecodable UTF-8 is read with the bad sequences replaced rather than failing.
std::optional<QString> readStringSync(const QString& path);
std::optional<QByteArray> readBytesSync(const QString& path);
qint64 fileSizeSync(const QString& path);
// Decoded with its orientation applied; a null image when the file is not a picture, and then
// the decoder's reason in error when one is given. A decode under way gives up once the program's end
// is raised, with ReadStopped (see ProgramEnd).
QImage toImage(const QString& path, QString* error = nullptr);
void deleteSafe(const QString& path);
}  // namespace FileEx

namespace DirectoryEx {
void deleteSafe(const QString& path);
QString ensureDirectory(const QString& path);
}  // namespace DirectoryEx

namespace FileStringEx {
QString ensureDirectory(const QString& path);
QString ensureParentDirectory(const QString& path);
inline QDir folder(const QString& path) {
    return QDir(path);
}
bool isFile(const QString& path);
bool isExistsSync(const QString& path);
}  // namespace FileStringEx

}  // namespace kx

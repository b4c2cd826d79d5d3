/*
 * Packs files and folders into one zip on a pool worker, adding them through zipEncoder between
 * the encoder's create and close.
 */
#include "foundation/zip/zip_list_ex.h"

#include <QDateTime>
#include <QFileInfo>

#include "foundation/zip/zip_exception.h"

namespace kx::ZipListEx {

void zipEncoder(const QStringList& paths, ZipFileEncoder& encoder) {
    for (const QString& path : paths) {
        QFileInfo info(path);
        if (info.isDir()) {
            encoder.addDirectory(path);
        } else if (info.isFile()) {
            encoder.addFile(path);
        } else {
            // Thrown before close is reached, so the encoder is destroyed unclosed and leaves no
            // archive.
            throw ZipException(QStringLiteral("nothing to add at %1").arg(path));
        }
    }
}

FutureEx::PoolTask<void> zip(const QStringList& paths, const QString& zipPath, EncoderAction action) {
    // Taken at the call, so time spent waiting for a worker does not shift it.
    const QDateTime now = QDateTime::currentDateTime();
    return FutureEx::PoolTask<void>([paths, zipPath, action = std::move(action), now] {
        ZipFileEncoder encoder;
        encoder.create(zipPath, now);
        zipEncoder(paths, encoder);
        if (action) action(encoder);
        encoder.close();
    });
}

}  // namespace kx::ZipListEx

/*
 * Opens a non-blocking file dialog and reports the choice through a future. The kind of file is
 * first turned into a name filter; the dialog's finished signal then completes the promise, for
 * acceptance and cancellation alike. Nothing is delivered until the event loop runs, so waiting on
 * the future in the UI thread would block the dialog itself.
 */
#include "foundation/platform/file_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPromise>
#include <memory>

namespace kx {

namespace {

// Turns {"png", "jpg"} into "*.png *.jpg", the space-separated form that Qt's name filters take.
QString patterns(const QStringList& extensions) {
    QStringList out;
    for (const QString& ext : extensions) out << QStringLiteral("*.") + ext;
    return out.join(u' ');
}

const QStringList kImage = {"png", "jpg", "jpeg", "bmp", "gif", "webp"};
const QStringList kVideo = {"mp4", "mov", "avi", "mkv", "webm"};
const QStringList kAudio = {"mp3", "wav", "aac", "flac", "ogg", "m4a"};

}  // namespace

QString fileTypeFilter(FileType type, const QStringList& allowedExtensions) {
    switch (type) {
        case FileType::image:
            return QStringLiteral("Images (%1)").arg(patterns(kImage));
        case FileType::media:
            return QStringLiteral("Media (%1)").arg(patterns(kImage + kVideo));
        case FileType::video:
            return QStringLiteral("Videos (%1)").arg(patterns(kVideo));
        case FileType::audio:
            return QStringLiteral("Audio (%1)").arg(patterns(kAudio));
        case FileType::custom:
            // A custom type without extensions falls through to "All files (*)", as an empty
            // pattern list would match nothing useful.
            if (!allowedExtensions.isEmpty())
                return QStringLiteral("Files (%1)").arg(patterns(allowedExtensions));
            break;
        case FileType::any:
            break;
    }
    return QStringLiteral("All files (*)");
}

QFuture<std::optional<FilePickerResult>> pickFiles(FileType type, const QStringList& allowedExtensions) {
    // Shared with the handler below, so the promise outlives this function and lives as long as
    // the connection. If the dialog is destroyed before it finishes, the promise goes with it and
    // the future is cancelled.
    auto promise = std::make_shared<QPromise<std::optional<FilePickerResult>>>();
    QFuture<std::optional<FilePickerResult>> future = promise->future();
    promise->start();

    auto* dialog = new QFileDialog(QApplication::activeWindow(), QString(), QString(),
                                   fileTypeFilter(type, allowedExtensions));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, promise](int result) {
        std::optional<FilePickerResult> picked;
        const QStringList files = dialog->selectedFiles();
        // The path must still name a regular file at this moment; otherwise the answer is none,
        // just as for a cancelled dialog.
        if (result == QDialog::Accepted && !files.isEmpty() && QFileInfo(files.first()).isFile()) {
            picked = FilePickerResult{files.first(), QFileInfo(files.first()).fileName()};
        }
        promise->addResult(picked);
        promise->finish();
    });
    dialog->open();
    return future;
}

}  // namespace kx

#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <optional>

namespace kx {

enum class FileType { any, image, media, video, audio, custom };

struct FilePickerResult {
    QString path;
    QString name;
};

// The file-open dialog for one existing file of the kind (`allowedExtensions`, without dots, for
// `custom`). It is window-modal over the active window but does not block the UI thread; the
// future answers the chosen file, or none when the dialog is cancelled.
QFuture<std::optional<FilePickerResult>> pickFiles(FileType type = FileType::any,
                                                   const QStringList& allowedExtensions = {});

// The dialog's name filter for a kind, e.g. "Images (*.png *.jpg ...)".
QString fileTypeFilter(FileType type, const QStringList& allowedExtensions = {});

}  // namespace kx

#pragma once

#include <QFuture>
#include <QString>
#include <functional>

#include "foundation/zip/zip_archive.h"

namespace kx::ZipEx {

// Opens the zip file, decodes its directory, runs the action with it and closes the file again.
// Answers true; a missing, broken or unsafe archive (see `ZipArchive::open`) or an action that
// throws gives a failed future. The action runs before this returns, on the caller's thread.
QFuture<bool> readZipFile(const QString& path, const std::function<void(const ZipArchive&)>& action,
                          qint64 maxEntrySize = ZipArchive::kDefaultMaxEntrySize);

}  // namespace kx::ZipEx

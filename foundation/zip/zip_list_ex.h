#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/util/future_ex.h"
#include "foundation/zip/zip_file_encoder.h"

namespace kx::ZipListEx {

using EncoderAction = std::function<void(ZipFileEncoder&)>;

// Writes the zip file at `zipPath` on a worker thread: each path in order (a folder with its
// content under the folder's name, a file under its own name), then `action` for further entries,
// then closes it. The action runs on that worker, so it must not touch UI-thread objects; take what
// it needs from them before calling. A path that does not exist fails the future and leaves no
// zip file. The work starts when the task is started, after what follows it is attached.
FutureEx::PoolTask<void> zip(const QStringList& paths, const QString& zipPath, EncoderAction action = {});

// The adding step of `zip` on an open encoder.
void zipEncoder(const QStringList& paths, ZipFileEncoder& encoder);

}  // namespace kx::ZipListEx

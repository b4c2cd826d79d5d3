#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>

namespace kx {

// Extra files or folders for the next diagnostics archive: the temporary list (screenshots; emptied
// by every sharing) and the global list (kept for the process).
QStringList& tempShareLogPathList();
QStringList& globalShareLogPathList();
void clearTempShareLogPath();

// Packs the diagnostics into "LOG_<build>_<version>_<time>.zip" in the cache folder and shows it
// for sharing: the log folder, the extra paths, the project folder, the settings as "qvs.json"
// and every G-code file below the file folder. The archive is written on a worker thread; the
// future answers true once it is complete and shown, false when it failed, after the user has
// been told why.
QFuture<bool> shareAppLog();

// Tells the user that sharing failed (the message names the cause). The default logs it and shows
// a message box; the application may put a toast here.
std::function<void(const QString& message)>& shareAppLogFailureHook();

// The G-code files below the folder, depth first in name order (each folder's own files before its
// sub-folders). Symbolic links are not followed and unreadable files or folders are left out.
QStringList findGcodeFiles(const QString& folder);

}  // namespace kx

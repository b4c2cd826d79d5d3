#pragma once

#include <QString>
#include <functional>

namespace kx {

// Writes a text into a file of a folder below the file folder and answers the file's path. Start-up
// (initKestrixCore) points it at the topic file logs; the logger's "l.log" lines and the web
// request log go through it. Until then it is unset and such writes are dropped.
using WriteFileHook =
    std::function<QString(const QString& fileName, const QString& folderName, const QString& content)>;

WriteFileHook writeFileHook();
void setWriteFileHook(WriteFileHook hook);

}  // namespace kx

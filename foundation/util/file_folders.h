#pragma once

#include <QString>

namespace kx {

// The file folder holds the user's settings, project and logs; the cache folder is the same
// folder. On Linux that is the per-user application data folder, created readable by its owner
// only, because the temporary directory is shared and emptied at boot. On Windows it is the
// user's temporary directory. Every returned folder exists.
QString fileDirectory();
// The file folder, or the folder below it joined from the given parts.
QString fileFolder(const QString& first = {}, const QString& second = {});
QString filePath(const QString& fileName);
QString cacheDirectory();
QString cacheFolder(const QString& subFolder = {});
QString cacheFilePath(const QString& fileName, const QString& subFolder = {});

// Tests point the file folder at their own temporary folder; an empty path restores the default.
void setFileDirectoryForTesting(const QString& path);

}  // namespace kx

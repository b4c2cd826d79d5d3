#pragma once

#include <QString>

namespace kx::FileStringPubEx {

// Path of the file name inside the named folder below the file folder (the file folder itself for
// an empty folder name); the folder is created.
QString filePathOf(const QString& fileName, const QString& folderName = {});
// The path joined to the parent path when one is given; a "file://" URL becomes its local path.
QString file(const QString& path, const QString& parentPath = {});
// The last path component. A URL's query ("?...") is cut first; a local path keeps its "?", which
// is a legal file-name character.
QString basename(const QString& path);
QString join(const QString& a, const QString& b);

}  // namespace kx::FileStringPubEx

#pragma once

#include <QString>

namespace kx::ZipEntryName {

// An entry name is safe when it is a relative path that stays below the archive's root: not empty,
// no leading slash or drive letter, no "." or ".." segment, no backslash and no NUL. Names read from
// an archive are outside input, so nothing uses one as a file path before this check.
bool isSafe(const QString& name);

// The name with " (2)", " (3)", ... before its extension, the first that `taken` does not hold.
template <class Taken>
QString unique(const QString& name, const Taken& taken);

}  // namespace kx::ZipEntryName

namespace kx::ZipEntryName {

QString numbered(const QString& name, int n);

template <class Taken>
QString unique(const QString& name, const Taken& taken) {
    if (!taken.contains(name)) return name;
    for (int n = 2;; ++n) {
        QString candidate = numbered(name, n);
        if (!taken.contains(candidate)) return candidate;
    }
}

}  // namespace kx::ZipEntryName

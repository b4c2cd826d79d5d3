#include "foundation/zip/zip_entry_name.h"

#include <QStringList>

namespace kx::ZipEntryName {

bool isSafe(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'/')) return false;
    if (name.contains(u'\\') || name.contains(QChar(u'\0'))) return false;
    // "C:x" is relative on paper but names a drive on Windows.
    if (name.size() >= 2 && name[1] == u':') return false;
    QString path = name.endsWith(u'/') ? name.chopped(1) : name;
    const QStringList segments = path.split(u'/');
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == u"." || segment == u"..") return false;
    }
    return true;
}

QString numbered(const QString& name, int n) {
    const bool folder = name.endsWith(u'/');
    QString path = folder ? name.chopped(1) : name;
    const qsizetype slash = path.lastIndexOf(u'/');
    qsizetype dot = path.lastIndexOf(u'.');
    // A dot that starts the base name (".project") is not an extension.
    if (folder || dot <= slash + 1) dot = path.size();
    QString result = path.left(dot) + QStringLiteral(" (%1)").arg(n) + path.mid(dot);
    return folder ? result + u'/' : result;
}

}  // namespace kx::ZipEntryName

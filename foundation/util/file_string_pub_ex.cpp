/*
 * Builds and takes apart path strings, for local paths and URLs alike. Only filePathOf touches the
 * disk, through fileFolder.
 */
#include "foundation/util/file_string_pub_ex.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include "foundation/util/file_folders.h"

namespace kx {

namespace {

// The "//" is required, so a drive such as "C:/" does not pass for a scheme.
bool hasUrlScheme(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).hasMatch();
}

}  // namespace

QString FileStringPubEx::filePathOf(const QString& fileName, const QString& folderName) {
    return QDir(fileFolder(folderName)).filePath(fileName);
}

QString FileStringPubEx::file(const QString& path, const QString& parentPath) {
    QString local = path;
    if (path.startsWith(QLatin1String("file://"))) local = QUrl(path).toLocalFile();
    return parentPath.isEmpty() ? local : join(parentPath, local);
}

// Trailing slashes go before the cut, so "/a/b/" gives "b"; a lone "/" is kept by the loop and
// gives an empty name.
QString FileStringPubEx::basename(const QString& path) {
    QString text = path;
    if (hasUrlScheme(text)) {
        const qsizetype query = text.indexOf(QLatin1Char('?'));
        if (query >= 0) text.truncate(query);
    }
    while (text.size() > 1 && text.endsWith(QLatin1Char('/'))) text.chop(1);
    qsizetype cut = text.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    cut = std::max(cut, text.lastIndexOf(QLatin1Char('\\')));
#endif
    return cut < 0 ? text : text.mid(cut + 1);
}

// QDir::filePath returns an absolute b unchanged, so a is then ignored.
QString FileStringPubEx::join(const QString& a, const QString& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return QDir(a).filePath(b);
}

}  // namespace kx

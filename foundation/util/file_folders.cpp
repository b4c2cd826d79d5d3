#include "foundation/util/file_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <mutex>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kx {

namespace {

std::mutex& rootMutex() {
    static std::mutex m;
    return m;
}

QString& testRoot() {
    static QString root;
    return root;
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Creates the folder readable by its owner only when it is new; an existing folder is left as is.
bool ensurePrivateFolder(const QString& path) {
    if (path.isEmpty()) return false;
    if (QDir(path).exists()) return true;
    if (!QDir().mkpath(path)) return false;
    QFile::setPermissions(path, kOwnerOnly);
    return true;
}

QString platformFileDirectory() {
#ifdef Q_OS_WIN
    return QDir::tempPath();
#else
    // Without an application name Qt answers the shared data folder itself; never spread our files
    // there.
    if (QCoreApplication::applicationName().isEmpty()) {
        const QString shared = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        return shared.isEmpty() ? QString() : QDir(shared).filePath(QStringLiteral("kestrix"));
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#endif
}

// When the platform gives no usable folder: a folder of this user's own under the system temporary
// directory, so settings are still kept and not readable by others.
QString fallbackFileDirectory() {
#ifdef Q_OS_UNIX
    return QDir(QDir::tempPath()).filePath(QStringLiteral("kestrix-%1").arg(::getuid()));
#else
    return QDir::tempPath();
#endif
}

QString joined(QString base, const QString& part) {
    return part.isEmpty() ? base : QDir(base).filePath(part);
}

}  // namespace

void setFileDirectoryForTesting(const QString& path) {
    std::lock_guard lock(rootMutex());
    testRoot() = path;
}

QString fileDirectory() {
    QString root;
    {
        std::lock_guard lock(rootMutex());
        root = testRoot();
    }
    if (root.isEmpty()) root = platformFileDirectory();
    if (ensurePrivateFolder(root)) return QDir::cleanPath(root);
    root = fallbackFileDirectory();
    ensurePrivateFolder(root);
    return QDir::cleanPath(root);
}

QString fileFolder(const QString& first, const QString& second) {
    const QString path = joined(joined(fileDirectory(), first), second);
    QDir().mkpath(path);
    return path;
}

QString filePath(const QString& fileName) {
    return QDir(fileDirectory()).filePath(fileName);
}

QString cacheDirectory() {
    return fileDirectory();
}

QString cacheFolder(const QString& subFolder) {
    return fileFolder(subFolder);
}

QString cacheFilePath(const QString& fileName, const QString& subFolder) {
    return QDir(cacheFolder(subFolder)).filePath(fileName);
}

}  // namespace kx

/*
 * Collects logs, extra paths, settings and G-code files into a zip and offers it for sharing.
 * shareAppLog gathers names, paths and the settings text on the calling thread, a pool task writes
 * the archive, and a continuation on the application's thread shares the file or reports the
 * failure through the hook. The two path lists are plain statics without a lock, so they belong to
 * the UI thread.
 */
#include "foundation/log_share/share_app_log.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QUnhandledException>
#include <nlohmann/json.hpp>

#include "foundation/config/overlays.h"
#include "foundation/log/l.h"
#include "foundation/platform/package_info.h"
#include "foundation/platform/share_string_ex.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/util/file_folders.h"
#include "foundation/zip/zip_exception.h"
#include "foundation/zip/zip_list_ex.h"

namespace kx {

namespace {

const QString kProjectFolder = QStringLiteral(".project");

bool chinese() {
    return QLocale().language() == QLocale::Chinese;
}

// Rethrows the stored exception to learn its type. QUnhandledException must be caught before
// std::exception, its base, or the text would describe the wrapper; the exception inside it is
// unpacked by recursion. A wrapper with nothing inside ends at the last line.
QString failureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& e) {
        if (e.exception()) return failureText(e.exception());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

void collectGcode(const QString& folder, QStringList& out) {
    // Hidden entries are asked for so that dot folders such as ".project" are searched too.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (!entry.isSymLink() && entry.isFile() && entry.fileName().endsWith(QLatin1String(".nc")) &&
            entry.isReadable()) {
            out << entry.absoluteFilePath();
        }
    }
    for (const QFileInfo& entry : entries) {
        // Skipping links also keeps the recursion finite: a link to a parent folder would
        // otherwise lead round in circles.
        if (!entry.isSymLink() && entry.isDir() && entry.isReadable() && entry.isExecutable()) {
            collectGcode(entry.absoluteFilePath(), out);
        }
    }
}

}  // namespace

QStringList& tempShareLogPathList() {
    static QStringList list;
    return list;
}

QStringList& globalShareLogPathList() {
    static QStringList list;
    return list;
}

void clearTempShareLogPath() {
    tempShareLogPathList().clear();
}

std::function<void(const QString& message)>& shareAppLogFailureHook() {
    static std::function<void(const QString&)> hook = [](const QString& message) {
        // Widgets need a QApplication; under a plain QCoreApplication the message ends here.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        // A toast once the main window carries the overlays; a box before that, so nobody misses it.
        if (toastInfo(message)) return;
        auto* box = new QMessageBox(
            QMessageBox::Warning,
            chinese() ? QStringLiteral("分享日志失败") : QStringLiteral("Sharing the logs failed"), message,
            QMessageBox::Ok, QApplication::activeWindow());
        // The box is shown without blocking, so it has to delete itself once closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    };
    return hook;
}

QStringList findGcodeFiles(const QString& folder) {
    QStringList out;
    collectGcode(folder, out);
    return out;
}

QFuture<bool> shareAppLog() {
    // Blocks the calling thread until the package info is ready.
    const PackageInfo info = platformPackageInfo().result();
    // Milliseconds in the stamp give two sharings within the same second different file names.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss_zzz"));
    const QString zipPath =
        QDir(cacheDirectory())
            .filePath(QStringLiteral("LOG_%1_%2_%3.zip").arg(info.buildNumber, info.version, stamp));
    const QString root = fileDirectory();
    const QStringList sources = QStringList{fileFolder(QStringLiteral("log"))} + tempShareLogPathList() +
                                globalShareLogPathList() + QStringList{fileFolder(kProjectFolder)};
    // The store is only touched here on the UI thread; the worker gets the finished text.
    const QString qvsJson = QString::fromStdString(qvsAll().dump(2));

    // The lambda holds copies of root and qvsJson because it can run after this function has
    // returned.
    FutureEx::PoolTask<void> written =
        ZipListEx::zip(sources, zipPath, [root, qvsJson](ZipFileEncoder& encoder) {
            ZipFileEncoderEx::writeString(encoder, qvsJson, QStringLiteral("qvs.json"));
            for (const QString& path : findGcodeFiles(root)) {
                // The base name as before; a second file of that name goes under its path in the file
                // folder, so each entry can be told apart.
                const QString base = QFileInfo(path).fileName();
                // With "x.nc" and "a/x.nc" below the root, the outer file is found first and
                // becomes "x.nc"; the second keeps "a/x.nc".
                const QString name = encoder.hasEntry(base) ? QDir(root).relativeFilePath(path) : base;
                // A ZipException costs only this one file; another kind of exception leaves the
                // loop and fails the archive.
                try {
                    encoder.addFile(path, name);
                } catch (const ZipException& e) {
                    L::w(QStringLiteral("G-code file left out of the log archive: %1").arg(e.message()));
                }
            }
        });

    // Taking the future itself, not its value, makes the continuation run after a failure as well.
    // The application object as context brings it to the UI thread, where the hook may open
    // widgets.
    QFuture<bool> shared = written.future().then(QCoreApplication::instance(), [zipPath](QFuture<void> done) {
        try {
            // Already finished by now; the call is here to rethrow what the worker threw.
            done.waitForFinished();
        } catch (...) {
            const QString cause = failureText(std::current_exception());
            L::w(QStringLiteral("Sharing the logs failed: %1").arg(cause));
            // An empty hook is allowed: the failure is then only logged.
            if (const auto& hook = shareAppLogFailureHook()) {
                hook((chinese() ? QStringLiteral("分享日志失败: %1")
                                : QStringLiteral("Sharing the logs failed: %1"))
                         .arg(cause));
            }
            return false;
        }
        ShareStringEx::shareFile(zipPath);
        return true;
    });
    written.start();
    // sources holds its own copy of these paths, so clearing the list affects the next archive and
    // not this one.
    clearTempShareLogPath();
    return shared;
}

}  // namespace kx

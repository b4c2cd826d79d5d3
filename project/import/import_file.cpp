/*
 * Reads a local file for import and sorts its content into the matching field of a FileContent:
 * archive, G-code, SVG, picture or plain text. readLocalFile determines the type and passes
 * archives to readArchive and CAD drawings to an external converter; the rest is read on a project
 * worker. An answer may carry a `failure` text, and the future may also hold an exception, so
 * callers have to handle both.
 */
#include "project/import/import_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QTimer>
#include <QUrl>

#include "foundation/error/r_exception.h"
#include "foundation/file_log/log_ex.h"
#include "foundation/log/l.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/util/image_ex.h"
#include "foundation/util/mime_ex.h"
#include "project/import/tq_string_ex.h"
#include "project/io/canvas_zip_project.h"
#include "project/io/project_worker.h"

namespace kx::ImportFile {

namespace {

// Throws when the file cannot be opened, so an empty text means an empty file. Bytes that are not
// valid UTF-8 become replacement characters.
std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw RException(QStringLiteral("cannot read ") + path);
    return QString::fromUtf8(file.readAll());
}

QFuture<FileContent> ready(const FileContent& content) {
    return QtFuture::makeReadyFuture(content);
}

// Runs the converter without a shell and answers the SVG it wrote next to the input.
QFuture<FileContent> convertToSvg(const QString& path) {
    L::i(QStringLiteral("注意：dxf/dwg类型需先转成svg类型."));
    // Shared because both signal handlers hold it, and a QPromise can be moved but not copied.
    auto promise = std::make_shared<QPromise<FileContent>>();
    promise->start();
    auto* process = new QProcess(QCoreApplication::instance());
    auto finish = [promise, process, path](int exitCode, bool crashed) {
        if (promise->future().isFinished()) return;
        FileContent content;
        // A non-zero exit code is reported as text in `failure`, a crash as -1. An SVG that cannot
        // be read afterwards becomes an exception of the future instead.
        if (crashed || exitCode != 0) {
            LogEx::writeToLog(QStringLiteral("dxf/dwg转svg失败: %1").arg(crashed ? -1 : exitCode),
                              LogEx::kBleLog);
            content.failure =
                QStringLiteral("the converter to SVG failed with %1").arg(crashed ? -1 : exitCode);
        } else {
            const QFileInfo info(path);
            // completeBaseName drops just the last suffix: /tmp/plan.v2.dxf leads to
            // /tmp/plan.v2.svg. The converter is expected to write under that name.
            const QString svg =
                info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".svg");
            try {
                content.svgXml = readText(svg);
            } catch (...) {
                promise->setException(std::current_exception());
            }
        }
        if (!promise->future().isFinished()) promise->addResult(content);
        promise->finish();
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process, [finish](int code, QProcess::ExitStatus status) {
        finish(code, status == QProcess::CrashExit);
    });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [promise, process](QProcess::ProcessError error) {
            // Only a failed start is handled here, as QProcess emits no finished() after it. A
            // crash is followed by finished(), where `finish` deals with it; answering here too
            // would end the promise twice.
            if (error != QProcess::FailedToStart || promise->future().isFinished()) return;
            LogEx::writeToLog(QStringLiteral("dxf/dwg转svg失败: ") + process->errorString(), LogEx::kBleLog);
            promise->setException(std::make_exception_ptr(
                RException(QStringLiteral("converter did not start: ") + process->errorString())));
            promise->finish();
            process->deleteLater();
        });
    // A converter that hangs must not keep the import waiting for ever.
    QTimer::singleShot(kConverterTimeoutMs, process, [process] { process->kill(); });
    // Started after the connections are in place, so an immediate failure finds its handler. The
    // path is an argument of its own, which lets it contain spaces without quoting.
    process->start(converterProgram(), {QStringLiteral("-o"), QStringLiteral("svg"), path});
    return promise->future();
}

}  // namespace

QFuture<FileContent> readArchive(const QString& path) {
    return ProjectWorker::run("archive", [path] {
        FileContent content;
        content.archive = CanvasZipProject::readArchive(path);
        return content;
    });
}

QString converterProgram() {
    const QString configured = qvsGet(QString::fromLatin1(kConverterPathKey), "");
    // A relative setting such as tools/convert is ignored in favour of the program next to the
    // application. An absolute path is not checked for existence; a wrong one shows up as a
    // converter that did not start.
    if (!configured.isEmpty() && QFileInfo(configured).isAbsolute()) return configured;
    // Never the working directory: a drawing opened from a download folder must not pick a
    // program lying next to it.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/KestrixCovert.EXE");
}

QFuture<FileContent> readLocalFile(const QString& path) {
    // Folders fail this test as well as missing files, and both are answered with a `failure`
    // instead of an exception.
    if (!QFileInfo(path).isFile()) {
        FileContent none;
        none.failure = QStringLiteral("there is no such file");
        return ready(none);
    }
    QString type = MimeEx::mimeType(path).value_or(QString());
    const QString uriPath = QUrl(path).path();
    // When the type is unknown, the path stands in for it, so the tests by file name below still
    // have something to look at.
    if (type.isEmpty()) type = uriPath;
    L::d(QStringLiteral("打开的文件类型: ") + type);
    if (TqStringEx::isTq2File(type) || TqStringEx::isTq2File(path)) return readArchive(path);
    // Has to come before the general branches: these types also begin with "image" and would
    // otherwise be decoded as pictures.
    const bool dxf = type == QLatin1String("image/vnd.dxf") || type == QLatin1String("image/vnd.dwg");
    if (dxf) return convertToSvg(path);
    // Reading and decoding a big file takes seconds: off the UI thread.
    return ProjectWorker::run("file", [path, type, uriPath] {
        FileContent content;
        // The order of the tests matters. G-code comes first, since such a file may also be
        // reported as text/, and SVG comes before the general image test because image/svg+xml
        // begins with "image" too.
        if (TqStringEx::isGCodeFile(type) || TqStringEx::isGCodeFile(uriPath)) {
            content.gcode = readText(path);
        } else if (type.toLower().startsWith(QLatin1String("image/svg"))) {
            content.svgXml = readText(path);
        } else if (type.startsWith(QLatin1String("image"))) {
            QString error;
            content.image = ImageStringEx::toImageFromFile(path, &error);
            if (content.image.isNull())
                content.failure = QStringLiteral("the picture cannot be decoded: ") + error;
        } else if (type.startsWith(QLatin1String("text/"))) {
            content.text = readText(path);
        } else {
            content.failure = QStringLiteral("files of the type \"%1\" cannot be imported").arg(type);
        }
        return content;
    });
}

}  // namespace kx::ImportFile

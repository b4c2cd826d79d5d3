#include "foundation/file_log/log_ex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>

#include "foundation/time/time_ex.h"
#include "foundation/util/file_ex.h"
#include "foundation/util/file_folders.h"
#include "foundation/util/file_string_pub_ex.h"

namespace kx {

namespace {

// One lock for every write keeps the size test and the write of one file together, so two
// writers can neither interleave nor both restart a full file.
std::recursive_mutex& writeMutex() {
    static std::recursive_mutex m;
    return m;
}

FileWriteResult failed(const QString& path, const QString& why) {
    return {path, why};
}

}  // namespace

QString LogEx::wrapLogString(const QString& text) {
    return nowTimeString() + QLatin1Char(' ') + text + QLatin1Char('\n');
}

FileWriteResult LogEx::appendToFile(const FileContent& content, const QString& fileName,
                                    const QString& folder, bool limitSize, const AppendOptions& options) {
    // The folder is made only when the first open fails: logging is hot and the folder is
    // nearly always there.
    const QString path =
        options.file.isEmpty()
            ? QDir(fileDirectory())
                  .filePath(folder.isEmpty() ? fileName : folder + QLatin1Char('/') + fileName)
            : options.file;
    if (std::holds_alternative<std::monostate>(content)) {
        if (options.file.isEmpty()) FileStringEx::ensureParentDirectory(path);
        return {path, {}};
    }

    std::lock_guard lock(writeMutex());
    if (const auto* image = std::get_if<QImage>(&content)) {
        return FileEx::writeImage(path, *image);
    }
    QByteArray bytes;
    if (const auto* raw = std::get_if<QByteArray>(&content)) {
        bytes = *raw;
    } else {
        QString text = std::get<QString>(content);
        const QString name = options.file.isEmpty() ? fileName : QFileInfo(options.file).fileName();
        if (options.wrapLog.value_or(name.endsWith(QLatin1String(".log")))) text = wrapLogString(text);
        bytes = text.toUtf8();
    }
    if (!options.append) {
        return FileEx::writeBytes(path, bytes, WriteMode::replace);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        FileStringEx::ensureParentDirectory(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return failed(path, file.errorString());
    }
    // The test comes before the write: the write that crosses the limit still appends, the next
    // one starts the file afresh.
    if (limitSize && file.size() > kSizeLimit && !file.resize(0)) return failed(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) return failed(path, file.errorString());
    return {path, {}};
}

FileWriteResult LogEx::writeToFile(const FileContent& content, const QString& file) {
    AppendOptions options;
    options.append = false;
    options.file = file;
    options.wrapLog = false;
    return appendToFile(content, nowTimeFileName(), QString(), false, options);
}

}  // namespace kx

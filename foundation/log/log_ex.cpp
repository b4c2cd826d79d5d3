/*
 * Writes texts, byte blocks and images to files and reports each outcome as a path with an error
 * text that is empty on success. appendToFile settles the path first and then, under one
 * process-wide lock, the write mode; only strings can get a time stamp. writeToFile takes the same
 * way with fixed options.
 */
#include "foundation/log/log_ex.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "foundation/util/file_ex.h"
#include "foundation/util/file_string_pub_ex.h"
#include "foundation/util/time_ex.h"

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
    const QString path =
        options.file.isEmpty() ? FileStringPubEx::filePathOf(fileName, folder) : options.file;
    // Empty content leaves the disk untouched, yet it counts as success and still names the path.
    if (std::holds_alternative<std::monostate>(content)) return {path, {}};

    std::lock_guard lock(writeMutex());
    FileStringEx::ensureParentDirectory(path);
    WriteMode mode = options.append ? WriteMode::append : WriteMode::replace;
    // The size is tested before the write, so one write can carry a file past the limit; the next
    // such call then replaces it whole.
    if (options.append && limitSize && FileEx::fileSizeSync(path) > kSizeLimit) mode = WriteMode::replace;

    if (const auto* image = std::get_if<QImage>(&content)) {
        if (!FileEx::writeImage(path, *image)) return failed(path, QStringLiteral("cannot write image"));
        return {path, {}};
    }
    if (const auto* bytes = std::get_if<QByteArray>(&content)) {
        if (!FileEx::writeBytes(path, *bytes, mode))
            return failed(path, QStringLiteral("cannot write bytes"));
        return {path, {}};
    }
    QString text = std::get<QString>(content);
    const QString name = options.file.isEmpty() ? fileName : QFileInfo(options.file).fileName();
    // An explicit wrapLog wins; otherwise the suffix decides, so "a.log" gets a stamped line and
    // "a.txt" the bare text.
    const bool wrap = options.wrapLog.value_or(name.endsWith(QLatin1String(".log")));
    if (wrap) text = wrapLogString(text);
    if (!FileEx::writeString(path, text, mode)) return failed(path, QStringLiteral("cannot write text"));
    return {path, {}};
}

// An empty file argument makes appendToFile fall back to the time-based name.
FileWriteResult LogEx::writeToFile(const FileContent& content, const QString& file) {
    AppendOptions options;
    options.append = false;
    options.file = file;
    options.wrapLog = false;
    return appendToFile(content, nowTimeFileName(), QString(), false, options);
}

}  // namespace kx

#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>
#include <source_location>
#include <variant>
#include <vector>

#include "foundation/log/l.h"
#include "foundation/util/file_ex.h"

namespace kx {

// What a file write can hold: nothing, text, bytes or a picture (written as PNG).
using FileContent = std::variant<std::monostate, QString, QByteArray, QImage>;

template <class T>
FileContent toFileContent(const T& content) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, FileContent>) {
        return content;
    } else if constexpr (std::is_same_v<U, QImage>) {
        return content;
    } else if constexpr (std::is_same_v<U, QByteArray>) {
        return content;
    } else if constexpr (std::is_same_v<U, std::vector<std::uint8_t>>) {
        return QByteArray(reinterpret_cast<const char*>(content.data()), qsizetype(content.size()));
    } else {
        return toLogMessage(content).text;
    }
}

// Topic log files in the folder "log" of the file folder: "log.log", "error.log", "l.log",
// "http.log", "ble.log", "perf.log". Log writers never fail their callers; writes are serialised,
// so lines from several threads never interleave and none is lost when a file restarts.
namespace LogEx {

inline constexpr qint64 kSizeLimit = 0x200000;
inline const QString kLogFolder = QStringLiteral("log");
inline const QString kDefaultLog = QStringLiteral("log.log");
inline const QString kErrorLog = QStringLiteral("error.log");
inline const QString kLoggerLog = QStringLiteral("l.log");
inline const QString kHttpLog = QStringLiteral("http.log");
inline const QString kBleLog = QStringLiteral("ble.log");
inline const QString kPerfLog = QStringLiteral("perf.log");

// "yyyy-MM-dd HH:mm:ss.SSS", a blank, the text and a line feed.
QString wrapLogString(const QString& text);

struct AppendOptions {
    bool append = true;
    // Overrides the file name and folder.
    QString file;
    // Unset: time-stamp lines exactly for file names ending with ".log".
    std::optional<bool> wrapLog;
};

// A file with the size limit on that has grown past 2 MiB starts afresh with this write; the write
// that crosses the limit still appends.
FileWriteResult appendToFile(const FileContent& content, const QString& fileName, const QString& folder,
                             bool limitSize, const AppendOptions& options = {});

// Replaces the file's content with the content, unchanged, through a temporary file renamed over
// the old one. Without a file, a time-named file in the file folder.
FileWriteResult writeToFile(const FileContent& content, const QString& file = {});

// Hands the content to the logger at the level (levels below 1 skip it), then appends it to the
// topic file. The logger line names the code that called the writer.
template <class T>
FileWriteResult appendToLog(const T& content, const QString& fileName, int level,
                            std::source_location where = std::source_location::current()) {
    // Lines below the output level would only be built to be dropped.
    if (level >= L::outputLevel) L::log(content, level, where);
    return appendToFile(toFileContent(content), fileName, kLogFolder, true);
}

template <class T>
FileWriteResult writeToLog(const T& content, const QString& fileName = kDefaultLog, int level = 2,
                           std::source_location where = std::source_location::current()) {
    return appendToLog(content, fileName, level, where);
}

template <class T>
FileWriteResult writeToErrorLog(const T& content, int level = 5,
                                std::source_location where = std::source_location::current()) {
    return appendToLog(content, kErrorLog, level, where);
}

}  // namespace LogEx

}  // namespace kx

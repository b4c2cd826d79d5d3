/*
 * Builds log lines and writes them out. The level functions reduce a message to type name and
 * text; buildAndEmit then adds time, caller, tag and level letter and, from outputLevel up, sends
 * the line to the console and after that to the output hook. Messages logged through v and d
 * instead keep their parts in a LogLine, which formats them when read. The console and the hook
 * slot have a mutex each.
 */
#include "foundation/log/l.h"

#include <cxxabi.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/time/time_ex.h"

namespace kx {

namespace {

// Source paths are absolute at compile time; lines read better relative to the repository.
QString repositoryRelative(const char* file) {
    static const std::string_view self = __FILE__;
    static const std::string_view selfTail = "foundation/log/l.cpp";
    // This file's own path gives the root: "/work/kx/foundation/log/l.cpp" less its 20-character
    // tail leaves 9 for "/work/kx/". If the tail does not match, paths are shown whole.
    static const std::size_t rootLength =
        self.ends_with(selfTail) ? self.size() - selfTail.size() : std::string_view::npos;
    std::string_view path = file ? file : "";
    if (rootLength != std::string_view::npos && path.size() > rootLength &&
        path.substr(0, rootLength) == self.substr(0, rootLength)) {
        path.remove_prefix(rootLength);
    }
    return QString::fromUtf8(path.data(), qsizetype(path.size()));
}

std::mutex& consoleMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

QString demangledTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    QString text = status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(type.name());
    // Only a leading prefix goes; one inside template arguments stays.
    if (text.startsWith(QLatin1String("kx::"))) text.remove(0, 4);
    return text;
}

QString doubleToShortestString(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // Whole doubles keep a decimal point, so 2.0 is not mistaken for an integer in the log.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1Char('n')) && !text.contains(QLatin1Char('i'))) {
        // 2.0 arrives as "2" and becomes "2.0", while "1e+30", "inf" and "nan" stay as they are.
        text += QLatin1String(".0");
    }
    return text;
}

void consolePrint(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Held over text, newline and flush so that a line goes out whole; the encoding is done
    // before, outside the lock.
    std::lock_guard lock(consoleMutex());
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

L& L::instance() {
    static L logger;
    return logger;
}

void L::setOutputHook(OutputHook hook) {
    std::lock_guard lock(hookMutex_);
    hook_ = std::move(hook);
}

L::OutputHook L::outputHook() const {
    std::lock_guard lock(hookMutex_);
    // Answers a copy, so buildAndEmit calls the hook after the lock is released and a hook may
    // replace itself without deadlock.
    return hook_;
}

QString L::levelLetter(int level) {
    switch (level) {
        case 1:
            return QStringLiteral("V");
        case 2:
            return QStringLiteral("D");
        case 3:
            return QStringLiteral("I");
        case 4:
            return QStringLiteral("W");
        case 5:
            return QStringLiteral("E");
        default:
            // Levels above 5, which log() lets through, also get D.
            return QStringLiteral("D");
    }
}

QString L::callerText(const Where& where) {
    return repositoryRelative(where.file_name()) + QLatin1Char(':') + QString::number(where.line());
}

namespace {

QString lineWithTime(const QString& time, const LogMessage& message, int level, const L::Where& where) {
    QString line;
    // Only a starting capacity; a long path or type name makes the string grow.
    line.reserve(64 + message.text.size());
    // The finished line looks like 12:34:56.789 [foundation/a.cpp:12] [kx] I->[String]ready.
    line += time;
    line += QLatin1String(" [");
    line += L::callerText(where);
    line += QLatin1String("] [");
    line += QLatin1String(L::tag);
    line += QLatin1String("] ");
    line += L::levelLetter(level);
    line += QLatin1String("->[");
    line += message.typeName;
    line += QLatin1Char(']');
    line += message.text;
    return line;
}

const QString& lineTimePattern() {
    static const QString pattern = QStringLiteral("HH:mm:ss.SSS");
    return pattern;
}

}  // namespace

QString L::buildLine(const LogMessage& message, int level, const Where& where) {
    return lineWithTime(nowTimeString(lineTimePattern()), message, level, where);
}

QString L::buildLine(const LogMessage& message, int level, const Where& where, qint64 millis) {
    return lineWithTime(DateTimeEx::format(TimeEx::toDateTime(millis), lineTimePattern()), message, level,
                        where);
}

LogLine L::dropped(LogMessage message, int level, const Where& where) {
    // The time is taken now, since the line may be built much later or more than once.
    return LogLine(std::move(message), level, where, nowTimestamp());
}

QString LogLine::toString() const {
    return L::buildLine(message_, level_, where_, millis_);
}

QString L::buildAndEmit(const LogMessage& message, int level, const Where& where) {
    QString line = buildLine(message, level, where);
    // log() can bring a lower level here; its line is built and returned but not sent out.
    if (level >= outputLevel) {
        consolePrint(line);
        if (OutputHook hook = outputHook()) hook(line);
    }
    return line;
}

}  // namespace kx

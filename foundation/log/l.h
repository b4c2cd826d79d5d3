#pragma once

#include <QDebug>
#include <QString>
#include <concepts>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace kx {

// A logged message reduced to what a log line shows of it: its run-time type name and its text.
struct LogMessage {
    QString typeName;
    QString text;
};

QString demangledTypeName(const std::type_info& type);
QString doubleToShortestString(double value);

template <class T>
LogMessage toLogMessage(const T& message) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, LogMessage>) {
        return message;
    } else if constexpr (std::is_same_v<U, bool>) {
        return {QStringLiteral("bool"), message ? QStringLiteral("true") : QStringLiteral("false")};
    } else if constexpr (std::is_integral_v<U> && !std::is_same_v<U, char>) {
        return {QStringLiteral("int"), QString::number(message)};
    } else if constexpr (std::is_floating_point_v<U>) {
        return {QStringLiteral("double"), doubleToShortestString(static_cast<double>(message))};
    } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
        return {QStringLiteral("String"), QString::fromUtf8(message.data(), qsizetype(message.size()))};
    } else if constexpr (std::is_convertible_v<const T&, QString>) {
        return {QStringLiteral("String"), QString(message)};
    } else if constexpr (std::is_base_of_v<std::exception, U>) {
        return {demangledTypeName(typeid(message)), QString::fromUtf8(message.what())};
    } else if constexpr (requires(const U& m) {
                             { m.toString() } -> std::convertible_to<QString>;
                         }) {
        return {demangledTypeName(typeid(message)), QString(message.toString())};
    } else if constexpr (requires(QDebug dbg, const U& m) { dbg << m; }) {
        QString text;
        QDebug(&text).noquote().nospace() << message;
        return {demangledTypeName(typeid(message)), text};
    } else {
        return {demangledTypeName(typeid(message)),
                QStringLiteral("Instance of '%1'").arg(demangledTypeName(typeid(message)))};
    }
}

// A line of a level that is dropped: what it is made of, kept until someone reads it. Hot paths log
// at levels 1 and 2 all the time and nobody reads those lines, so the text is built only on demand
// (with the time the message was logged).
class LogLine {
public:
    LogLine(LogMessage message, int level, const std::source_location& where, qint64 millis)
        : message_(std::move(message)), level_(level), where_(where), millis_(millis) {}

    QString toString() const;
    operator QString() const { return toString(); }

private:
    LogMessage message_;
    int level_;
    std::source_location where_;
    qint64 millis_;
};

// The process-wide logger. Lines of level 3 and above go to the console and to the output hook
// (after start-up: "l.log"); levels 1 and 2 are dropped and their line is built only when asked for.
class L {
public:
    using OutputHook = std::function<void(const QString& line)>;
    using Where = std::source_location;

    static constexpr int outputLevel = 3;
    static constexpr const char* tag = "kx";

    static L& instance();

    void setOutputHook(OutputHook hook);
    OutputHook outputHook() const;

    template <class T>
    static LogLine v(const T& message, Where where = Where::current()) {
        return dropped(toLogMessage(message), 1, where);
    }
    template <class T>
    static LogLine d(const T& message, Where where = Where::current()) {
        return dropped(toLogMessage(message), 2, where);
    }
    template <class T>
    static QString i(const T& message, Where where = Where::current()) {
        return instance().buildAndEmit(toLogMessage(message), 3, where);
    }
    template <class T>
    static QString w(const T& message, Where where = Where::current()) {
        return instance().buildAndEmit(toLogMessage(message), 4, where);
    }
    template <class T>
    static QString e(const T& message, Where where = Where::current()) {
        return instance().buildAndEmit(toLogMessage(message), 5, where);
    }

    // Nothing for a level below 1. Callers that log on behalf of someone else (the file logs) pass
    // their own caller's location so the line names the code that asked for it.
    template <class T>
    static std::optional<QString> log(const T& message, int level, Where where = Where::current()) {
        if (level < 1) return std::nullopt;
        return instance().buildAndEmit(toLogMessage(message), level, where);
    }

    static QString levelLetter(int level);
    // The caller as "path/inside/repo.cpp:line".
    static QString callerText(const Where& where);
    static QString buildLine(const LogMessage& message, int level, const Where& where);
    // The same line stamped with a given time (milliseconds since the epoch).
    static QString buildLine(const LogMessage& message, int level, const Where& where, qint64 millis);

private:
    static LogLine dropped(LogMessage message, int level, const Where& where);
    L() = default;
    QString buildAndEmit(const LogMessage& message, int level, const Where& where);

    mutable std::mutex hookMutex_;
    OutputHook hook_;
};

// Writes one line to the console; lines from several threads never interleave.
void consolePrint(const QString& text);

}  // namespace kx

/*
 * Turns errors into text with a stack and passes them on. A string or exception pointer first
 * becomes an ErrorReport; reportError adds the current stack and calls the installed handler, or
 * prints to the console when there is none. The handler sits in one process-wide slot guarded by a
 * mutex. The print and dump functions bypass the handler and write to the console themselves.
 */
#include "foundation/log/error_print.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <QStringList>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "foundation/log/l.h"

namespace kx {

namespace {

constexpr int kMaxStackLines = 100;

std::mutex& handlerMutex() {
    static std::mutex m;
    return m;
}

FrameworkErrorHandler& handlerSlot() {
    static FrameworkErrorHandler handler;
    return handler;
}

// backtrace_symbols gives "module(mangled+offset) [address]"; keep the readable function name.
QString describeFrame(int index, const char* symbol) {
    const std::string text = symbol ? symbol : "";
    const auto open = text.find('(');
    // Searching from the parenthesis keeps a plus sign in the module's own name, as in
    // libstdc++.so, from being taken for the offset.
    const auto plus = text.find('+', open == std::string::npos ? 0 : open);
    const auto close = text.find(')', open == std::string::npos ? 0 : open);
    std::string module = open == std::string::npos ? text : text.substr(0, open);
    std::string function;
    if (open != std::string::npos && close != std::string::npos) {
        const auto end = plus != std::string::npos && plus < close ? plus : close;
        // From "app(_Z3foov+0x1a) [0x40]" this cuts "_Z3foov", which demangles to "foo()"; a name
        // that fails to demangle stays as it is.
        function = text.substr(open + 1, end - open - 1);
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> demangled(
            abi::__cxa_demangle(function.c_str(), nullptr, nullptr, &status), std::free);
        if (status == 0 && demangled) function = demangled.get();
    }
    if (function.empty()) function = "<unknown>";
    return QStringLiteral("#%1 %2 (%3)")
        .arg(index)
        .arg(QString::fromStdString(function), QString::fromStdString(module));
}

bool isToolkitFrame(const QString& line) {
    return line.contains(QLatin1String("libQt6")) || line.contains(QLatin1String("libQt5"));
}

}  // namespace

QString currentStackTrace() {
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    // backtrace_symbols allocates one block for all strings, so freeing the array is enough; if it
    // returns null, the frames come out as <unknown>.
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), std::free);
    QStringList lines;
    // Frame 0 is this function, so the walk starts at 1 and the printed numbers are shifted back
    // to begin at 0.
    for (int i = 1; i < count; ++i) lines << describeFrame(i - 1, symbols ? symbols.get()[i] : nullptr);
    return lines.join(QLatin1Char('\n'));
}

QString exceptionText(const std::exception_ptr& error) {
    // Rethrowing a null exception pointer is undefined, so it is answered first.
    if (!error) return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return demangledTypeName(typeid(e)) + QLatin1String(": ") + QString::fromUtf8(e.what());
    } catch (const QString& text) {
        return text;
    } catch (const char* text) {
        return QString::fromUtf8(text);
    } catch (...) {
        // The type of the exception in flight can only be asked for inside a handler, and here it
        // is all that can be told of the value.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? demangledTypeName(*type) : QStringLiteral("unknown error");
    }
}

ErrorReport errorReportOf(const std::exception_ptr& error, const QString& stack) {
    return {exceptionText(error), stack};
}

ErrorReport errorReportOf(const QString& text, const QString& stack) {
    return {text, stack};
}

FrameworkErrorHandler frameworkErrorHandler() {
    std::lock_guard lock(handlerMutex());
    // Returns a copy taken under the lock, so dispatchReport runs the handler without holding it
    // and the handler may install another without deadlock.
    return handlerSlot();
}

void setFrameworkErrorHandler(FrameworkErrorHandler handler) {
    std::lock_guard lock(handlerMutex());
    handlerSlot() = std::move(handler);
}

void presentError(const ErrorReport& report) {
    printError(report);
}

namespace {
void dispatchReport(const ErrorReport& report) {
    if (FrameworkErrorHandler handler = frameworkErrorHandler()) {
        handler(report);
    } else {
        presentError(report);
    }
}
}  // namespace

void reportError(const QString& error) {
    dispatchReport(errorReportOf(error, currentStackTrace()));
}

void reportError(const std::exception_ptr& error) {
    dispatchReport(errorReportOf(error, currentStackTrace()));
}

void printError(const ErrorReport& report) {
    const QString stack = report.stack.isEmpty() ? currentStackTrace() : report.stack;
    // Both texts go in with one arg call, so a %2 inside the exception text is not filled in.
    consolePrint(QStringLiteral("══╡ EXCEPTION ╞══\n%1\n%2").arg(report.exception, stack));
}

void printError(const std::exception_ptr& error, const QString& stack) {
    printError(errorReportOf(error, stack));
}

void printError(const QString& error, const QString& stack) {
    printError(errorReportOf(error, stack));
}

QString dumpErrorToString(const ErrorReport& report) {
    return stackToString(report.exception, report.stack.isEmpty() ? currentStackTrace() : report.stack);
}

QString stackToString(const QString& text, const QString& stack) {
    consolePrint(text);
    QStringList lines = stack.trimmed().split(QLatin1Char('\n'));
    // The cut comes before folding, so toolkit frames count towards the limit.
    if (lines.size() > kMaxStackLines) lines = lines.mid(0, kMaxStackLines);
    QStringList filtered;
    int folded = 0;
    auto flush = [&] {
        // One other frame, two Qt frames and another frame come out as three lines, the middle one
        // ending in "(2 Qt frames)".
        if (folded > 0) filtered << QStringLiteral("...     (%1 Qt frames)").arg(folded);
        folded = 0;
    };
    for (const QString& line : lines) {
        if (isToolkitFrame(line)) {
            ++folded;
            continue;
        }
        flush();
        filtered << line;
    }
    // A run that reaches the end has no later line to flush it.
    flush();
    return filtered.join(QLatin1Char('\n'));
}

}  // namespace kx

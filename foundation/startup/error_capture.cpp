/*
 * Records errors from four sources in the error log: reported framework errors, Qt messages,
 * exceptions caught by a guarded call, and process termination. The first two are hooks that write
 * and then pass the error on to the handler they replaced, sharing a per-thread flag against
 * re-entry. The other two end in handleUncaughtError, which also prints.
 */
#include "foundation/startup/error_capture.h"

#include <QtGlobal>
#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "foundation/file_log/log_ex.h"
#include "foundation/log/error_print.h"

namespace kx {

namespace {

FrameworkErrorHandler& previousFrameworkHandler() {
    static FrameworkErrorHandler handler;
    return handler;
}

QtMessageHandler& previousQtHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

// A failing write inside the hook must not report itself again.
thread_local bool insideHook = false;

const QString kErrorHeader = QStringLiteral("发生一个错误:↓");

void writeFrameworkError(const ErrorReport& report) {
    LogEx::writeToErrorLog(kErrorHeader);
    LogEx::writeToErrorLog(report.exception);
    LogEx::writeToErrorLog(dumpErrorToString(report));
}

void frameworkErrorToLog(const ErrorReport& report) {
    // The flag skips only the writing: a nested error still goes to the previous handler or
    // presentError below.
    if (!insideHook) {
        insideHook = true;
        writeFrameworkError(report);
        insideHook = false;
    }
    if (const FrameworkErrorHandler& previous = previousFrameworkHandler()) {
        previous(report);
    } else {
        presentError(report);
    }
}

void qtMessageToLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Debug and info messages stay out of the error log but are still passed on at the end.
    if (type != QtDebugMsg && type != QtInfoMsg && !insideHook) {
        insideHook = true;
        if (type == QtWarningMsg) {
            // Qt warns and goes on, some warnings before every first frame: the text tells what
            // went wrong, and walking and naming the stack would cost milliseconds each time.
            LogEx::writeToErrorLog(kErrorHeader);
            LogEx::writeToErrorLog(message);
        } else {
            writeFrameworkError(ErrorReport{message, currentStackTrace()});
        }
        insideHook = false;
    }
    if (QtMessageHandler previous = previousQtHandler()) previous(type, context, message);
}

// The fallback is the stack at the point of handling. After a catch the throwing frames are
// already unwound, so it does not show where the exception came from.
QString stackOf(const QString& given) {
    return given.isEmpty() ? currentStackTrace() : given;
}

}  // namespace

void installFrameworkErrorHook() {
    using Plain = void (*)(const ErrorReport&);
    const FrameworkErrorHandler current = frameworkErrorHandler();
    const Plain* target = current.target<Plain>();
    // Storing this hook as its own predecessor would make it call itself without end, so a
    // repeated install must recognise it. target answers null when the handler holds something
    // other than a plain function pointer.
    if (!target || *target != &frameworkErrorToLog) {
        previousFrameworkHandler() = current;
        setFrameworkErrorHandler(&frameworkErrorToLog);
    }
    const QtMessageHandler previous = qInstallMessageHandler(&qtMessageToLog);
    // Qt hands back the replaced handler; on a repeated install that is this one, and the stored
    // predecessor stays.
    if (previous != &qtMessageToLog) previousQtHandler() = previous;
}

void handleUncaughtError(const std::exception_ptr& error, const QString& stack) {
    const QString text = exceptionText(error);
    const QString trace = stackOf(stack);
    LogEx::writeToErrorLog(QStringLiteral("未捕捉的异常:↓"));
    LogEx::writeToErrorLog(text, 0);
    LogEx::writeToErrorLog(trace, 0);
    printError(text, trace);
}

bool runGuarded(const std::function<void()>& function) {
    try {
        function();
        return true;
    } catch (...) {
        handleUncaughtError(std::current_exception());
        return false;
    }
}

void installTerminateHandler() {
    static std::atomic<bool> installed = false;
    // exchange answers the old value, so only the first caller goes on, even with several threads.
    if (installed.exchange(true)) return;
    std::set_terminate([] {
        // Null when terminate was called with no exception being handled; a made-up one then gives
        // the log a text.
        if (std::exception_ptr error = std::current_exception()) {
            handleUncaughtError(error);
        } else {
            handleUncaughtError(
                std::make_exception_ptr(std::runtime_error("terminate called without an exception")));
        }
        // A terminate handler must not return.
        std::abort();
    });
}

}  // namespace kx

#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace kx {

// One error as the error hooks see it: the exception's short text and the stack it came from.
struct ErrorReport {
    QString exception;
    QString stack;

    QString toString() const { return exception; }
};

// The calling thread's stack, one frame a line, innermost first, without this function's frame.
QString currentStackTrace();

// "Type: what()" for a standard exception, the text for anything else that can be named.
QString exceptionText(const std::exception_ptr& error);
ErrorReport errorReportOf(const std::exception_ptr& error, const QString& stack = {});
ErrorReport errorReportOf(const QString& text, const QString& stack = {});

// The hook that receives errors the toolkit reports (Qt's warnings and critical messages, and
// reportError). Start-up chains it to "error.log"; without a handler errors go to the console.
using FrameworkErrorHandler = std::function<void(const ErrorReport&)>;
FrameworkErrorHandler frameworkErrorHandler();
void setFrameworkErrorHandler(FrameworkErrorHandler handler);

// Hands the error, with the current stack, to the framework error hook.
void reportError(const QString& error);
void reportError(const std::exception_ptr& error);
// The toolkit's own console report of an error.
void presentError(const ErrorReport& report);

// Dumps the error and its stack (the current one when none is given) to the console.
void printError(const ErrorReport& report);
void printError(const std::exception_ptr& error, const QString& stack = {});
void printError(const QString& error, const QString& stack = {});

// Prints the report's exception text and answers its stack in the short form of stackToString
// (the current stack when the report has none).
QString dumpErrorToString(const ErrorReport& report);
// Prints the text to the console and answers the stack trimmed, cut to its first 100 lines, with
// each run of Qt's own frames folded into one line.
QString stackToString(const QString& text, const QString& stack);

}  // namespace kx

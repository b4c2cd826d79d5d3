#include "foundation/error/guard_log.h"

#include <QString>

#include "foundation/log/error_print.h"
#include "foundation/log/l.h"

namespace kx {

void logCaughtError(const char* where, std::exception_ptr error, std::source_location caller) noexcept {
    try {
        L::e(QString::fromUtf8(where) + QStringLiteral(": ") + exceptionText(error), caller);
    } catch (...) {
        // Logging must not turn a caught failure into an escaping one.
    }
}

}  // namespace kx

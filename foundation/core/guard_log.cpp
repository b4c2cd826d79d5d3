/*
 * Writes a caught exception to Qt's warning log, rethrowing it to find its type and best text.
 */
#include "foundation/core/guard_log.h"

#include <QDebug>

#include "foundation/core/no_support.h"
#include "foundation/core/r_exception.h"

namespace kx {

void logCaughtError(const char* where, std::exception_ptr error) noexcept {
    // The function is noexcept, so a throw while logging would end the process without this outer
    // try.
    try {
        try {
            // A null pointer throws nothing, so nothing is logged.
            if (error) std::rethrow_exception(error);
        } catch (const RException& e) {
            // TODO(log): write through L once the logger is in.
            qWarning().noquote() << where << e.toString();
        } catch (const NoSupport& e) {
            qWarning().noquote() << where << e.toString();
        } catch (const std::exception& e) {
            qWarning().noquote() << where << e.what();
        } catch (...) {
            qWarning().noquote() << where << "unknown exception";
        }
    } catch (...) {
    }
}

}  // namespace kx

/*
 * Builds the message text on demand, since a virtual call to typeName() in the base constructor
 * would miss a derived override.
 */
#include "foundation/error/r_exception.h"

#include <utility>

namespace kx {

RException::RException(QString message) : message_(std::move(message)) {}

QString RException::toString() const {
    return message_.isEmpty() ? typeName() : typeName() + QStringLiteral(": ") + message_;
}

const char* RException::what() const noexcept {
    try {
        // Kept in the mutable member so that the returned pointer outlives this call.
        what_ = toString().toStdString();
    } catch (...) {
        return "RException";
    }
    return what_.c_str();
}

}  // namespace kx

/*
 * Composes the what() text once, in the constructor; message_ must be initialised before what_,
 * because toString() reads it.
 */
#include "foundation/error/no_support.h"

#include <utility>

namespace kx {

NoSupport::NoSupport(QString message) : message_(std::move(message)), what_(toString().toStdString()) {}

QString NoSupport::toString() const {
    return QStringLiteral("NoSupport: ") + message_;
}

}  // namespace kx

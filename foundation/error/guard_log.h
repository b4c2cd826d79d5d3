#pragma once

#include <exception>
#include <source_location>

namespace kx {

// Logs an exception caught around a callback (a stream listener, an undo action) so that one
// failing callback neither stops the others nor escapes into the event loop.
void logCaughtError(const char* where, std::exception_ptr error,
                    std::source_location caller = std::source_location::current()) noexcept;

}  // namespace kx

#pragma once

#include <QString>
#include <mutex>
#include <optional>

#include "foundation/log/stack_list.h"

namespace kx {

// Stopwatch with a stack of start times: nested tick/time pairs match last-in first-out. Times come
// from a monotonic clock, so a wall-clock change never gives a negative or inflated span; a caller
// that must not share the stack keeps the value tick returns and passes it to diffTime.
class LTime {
public:
    LTime() = default;
    static LTime& def();

    qint64 tick();
    // Pops the latest start and answers the elapsed text; "0ms" when nothing is pushed.
    QString time();
    // "--" without a start; otherwise the elapsed time from it, e.g. "1s500ms" ("" for 0 ms).
    static QString diffTime(std::optional<qint64> start);
    // Milliseconds on the monotonic clock the start times are taken from.
    static qint64 monotonicNow();

private:
    std::mutex mutex_;
    StackList<qint64> stack_;
};

}  // namespace kx

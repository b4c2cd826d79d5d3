/*
 * Measures time spans: tick pushes a monotonic millisecond reading, and time pops the latest one
 * and formats its distance from now. The mutex guards the stack only.
 */
#include "foundation/log/l_time.h"

#include <chrono>

#include "foundation/time/time_ex.h"

namespace kx {

LTime& LTime::def() {
    static LTime stopwatch;
    return stopwatch;
}

qint64 LTime::monotonicNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

qint64 LTime::tick() {
    const qint64 now = monotonicNow();
    std::lock_guard lock(mutex_);
    stack_.push(now);
    return now;
}

QString LTime::time() {
    std::optional<qint64> start;
    {
        // The lock ends with this block; the clock reading and the formatting work on a local
        // value.
        std::lock_guard lock(mutex_);
        start = stack_.popOrNull();
    }
    if (!start) return QStringLiteral("0ms");
    return diffTime(start);
}

QString LTime::diffTime(std::optional<qint64> start) {
    if (!start) return QStringLiteral("--");
    return TimeEx::toPatternTime(monotonicNow() - *start);
}

}  // namespace kx

#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <atomic>

#include "foundation/error/read_stopped.h"

namespace kx::ProgramEnd {

// Raised when the program ends, once the exit save is written and before the application waits
// for its workers. A long read or import still running then has nobody to hand its result to:
// it checks this as it goes and gives up with ReadStopped, so the process does not stay for the
// seconds the rest of the reading would take, holding the data folder and the serial port.
inline std::atomic<bool>& flag() {
    static std::atomic<bool> raised = false;
    return raised;
}

inline void raise() {
    flag().store(true, std::memory_order_relaxed);
}

inline bool raised() {
    return flag().load(std::memory_order_relaxed);
}

// For readers, at a fine grain: throws ReadStopped once the end is raised.
inline void checkStop() {
    if (raised()) throw ReadStopped();
}

// What the application's end does with the continuations still queued for the UI thread once the
// workers have finished: they are dropped. A dropped continuation cancels the next one of its chain,
// which queues again, one round a step; chains are a few steps long, and a round with nothing queued
// costs next to nothing. A continuation that hands a worker's answer over must end when it is
// dropped (FutureEx::handOver), or the process stays without a window.
inline void dropQueuedWork() {
    constexpr int kDropRounds = 64;
    for (int round = 0; round < kDropRounds; ++round)
        QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall);
}

// Test seam: every test binary is one process, whose next test must read again.
inline void lowerForTesting() {
    flag().store(false, std::memory_order_relaxed);
}

}  // namespace kx::ProgramEnd

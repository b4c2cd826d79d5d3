#include "foundation/util/future_ex.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "test_support/wait_until.h"

using namespace kx;

namespace {

// Where the work ends relative to its start and to what the caller does next.
enum class End { beforeStartReturns, asStartReturns, fromAnotherThread, inTheCallersWait };

// Everything a pool task's continuations ran before the pool and the event queue were empty.
void drain() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// A continuation attached to a PoolTask before it starts runs once, whenever the work ends: it has
// no moment in which it is attached to work that is finishing. Each round ends the work at another
// moment, held at a gate in the task.
TEST(FutureExTest, WhatFollowsAPoolTaskRunsOnceWheneverTheWorkEnds) {
    constexpr int kRounds = 1000;
    const End ends[] = {End::beforeStartReturns, End::asStartReturns, End::fromAnotherThread,
                        End::inTheCallersWait};
    for (int round = 0; round < kRounds; ++round) {
        const End end = ends[round % 4];
        const bool handOver = (round / 4) % 2 == 1;
        SCOPED_TRACE(round);
        QSemaphore gate;
        std::atomic<int> onWorker = 0;
        int onUi = 0;
        FutureEx::PoolTask<int> task([&gate, end, round] {
            if (end != End::beforeStartReturns) gate.acquire();
            return round;
        });
        QFuture<int> work = task.future();
        QFuture<int> followed;
        if (handOver) {
            followed = FutureEx::handOver(
                std::move(task), qApp,
                [&](int value) {
                    ++onUi;
                    return value;
                },
                [&](const std::exception_ptr&) {
                    ++onUi;
                    return -1;
                });
            ++onWorker;  // nothing runs on the worker in this form
        } else {
            followed = task.future()
                           .then(QtFuture::Launch::Sync,
                                 [&](int value) {
                                     ++onWorker;
                                     return value;
                                 })
                           .then(qApp, [&](int value) {
                               ++onUi;
                               return value;
                           });
            task.start();
        }
        std::thread opener;
        switch (end) {
            case End::beforeStartReturns:
                break;
            case End::asStartReturns:
                gate.release();
                break;
            case End::fromAnotherThread:
                opener = std::thread([&gate] { gate.release(); });
                break;
            case End::inTheCallersWait:
                // Still queued, the work may run in this very wait, on this thread.
                gate.release();
                work.waitForFinished();
                break;
        }
        const bool ended = waitForFuture(followed);
        if (opener.joinable()) opener.join();
        ASSERT_TRUE(ended);
        drain();
        EXPECT_EQ(followed.result(), round);
        EXPECT_EQ(onWorker.load(), 1);
        EXPECT_EQ(onUi, 1);
    }
}

// The work's error reaches what follows; a task never started ends cancelled, so a chain waiting on
// it ends too.
TEST(FutureExTest, APoolTaskHandsOnItsErrorAndEndsCancelledWhenNeverStarted) {
    std::string seen;
    auto failing = FutureEx::PoolTask<int>([]() -> int { throw std::runtime_error("broken"); });
    QFuture<int> handed = FutureEx::handOver(
        std::move(failing), qApp, [](int value) { return value; },
        [&](const std::exception_ptr& error) {
            try {
                if (error) std::rethrow_exception(error);
                seen = "none";
            } catch (const std::runtime_error& e) {
                seen = e.what();
            }
            return -1;
        });
    ASSERT_TRUE(waitForFuture(handed));
    drain();
    EXPECT_EQ(seen, "broken");

    bool ran = false;
    QFuture<int> never;
    {
        FutureEx::PoolTask<int> unstarted([&ran] {
            ran = true;
            return 1;
        });
        never = unstarted.future();
    }
    ASSERT_TRUE(waitForFuture(never));
    EXPECT_TRUE(never.isCanceled());
    EXPECT_FALSE(ran);
}

}  // namespace

/*
 * Checks how the worker pool schedules tasks and survives exceptions, and how the call handler
 * turns results, exceptions and raw text into replies and strings. The pool tests hold tasks at a
 * gate, so they wait for known states and never rely on sleeps. Gates are declared before the
 * pool, and an inner block ends the pool first, so its threads are joined before the final checks
 * read shared data. The handler tests run operations directly and inspect the last message
 * captured in a global.
 */
#include "image_library/core/worker_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "image_library/core/call_handler.h"

namespace {

// Tasks that wait until the test lets them finish, recording when they start and end.
struct Gate {
    // Guards every field below; a single condition variable serves both the tasks and the test
    // thread.
    std::mutex mutex;
    std::condition_variable changed;
    std::array<bool, 5> started{};
    std::array<bool, 5> released{};
    std::array<bool, 5> finished{};
    int startedCount = 0;
    // Stays -1 until task 4 starts, then holds how many of tasks 0 to 3 had finished by that
    // moment.
    int finishedBeforeFifthStarted = -1;

    // Occupies a pool thread until release(i) is called. The wait gives up the mutex, so other
    // tasks can enter meanwhile.
    void runTask(int i) {
        std::unique_lock lock(mutex);
        started[i] = true;
        ++startedCount;
        if (i == 4) {
            // Counted in the same locked section that marks task 4 as started, so no other task
            // can finish between the two.
            finishedBeforeFifthStarted = 0;
            for (int k = 0; k < 4; ++k) finishedBeforeFifthStarted += finished[k];
        }
        // Waiters have different predicates, so all are woken; waking just one could pick a thread
        // whose condition is still false.
        changed.notify_all();
        changed.wait(lock, [&] { return released[i]; });
        finished[i] = true;
        changed.notify_all();
    }
    // The predicate runs with the mutex held, so it may read the fields but must not lock again.
    // There is no timeout: a state that never comes hangs the test.
    template <typename Pred>
    void waitFor(Pred pred) {
        std::unique_lock lock(mutex);
        changed.wait(lock, pred);
    }
    void release(int i) {
        std::lock_guard lock(mutex);
        released[i] = true;
        changed.notify_all();
    }
};

}  // namespace

TEST(WorkerPool, FifthTaskStartsOnlyWhenOneOfTheFirstFourEnds) {
    Gate gate;
    {
        tq::WorkerPool pool(4);
        for (int i = 0; i < 5; ++i) pool.submit([&gate, i] { gate.runTask(i); });
        gate.waitFor([&] { return gate.startedCount == 4; });
        {
            std::lock_guard lock(gate.mutex);
            EXPECT_EQ(gate.started,
                      (std::array<bool, 5>{true, true, true, true, false}));  // first in, first out
        }
        // Any of the four running tasks would do; freeing one thread must be enough to start the
        // fifth.
        gate.release(2);
        gate.waitFor([&] { return gate.started[4]; });
        EXPECT_EQ(gate.finishedBeforeFifthStarted, 1);
        // Task 2 is already released. The rest must be let go before the block ends, or the pool's
        // destructor would wait for them forever.
        for (int i : {0, 1, 3, 4}) gate.release(i);
    }
    // Needs no lock, because the pool and its threads are gone by now.
    EXPECT_EQ(gate.finished, (std::array<bool, 5>{true, true, true, true, true}));
}

TEST(WorkerPool, ThrowingTaskLeavesEveryThreadWorking) {
    std::mutex mutex;
    std::condition_variable done;
    int ran = 0;
    // The gate outlives the pool: released tasks may still be leaving it while the pool joins.
    Gate gate;
    {
        tq::WorkerPool pool(4);
        // As many throwing tasks as threads. An exception that escaped a thread's function would
        // end the process through std::terminate.
        for (int i = 0; i < 4; ++i) pool.submit([] { throw std::runtime_error("task failed"); });
        for (int i = 0; i < 4; ++i) pool.submit([&gate, i] { gate.runTask(i); });
        // All four threads must still be alive to hold the four gated tasks at once.
        gate.waitFor([&] { return gate.startedCount == 4; });
        for (int i = 0; i < 4; ++i) gate.release(i);
        // A ninth task shows that threads also return to the queue after the gated tasks.
        pool.submit([&] {
            std::lock_guard lock(mutex);
            ++ran;
            done.notify_all();
        });
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return ran == 1; });
    }
    EXPECT_EQ(ran, 1);
}

namespace {

struct Captured {
    int64_t port = 0;
    int32_t action = -1;
    int32_t kind = -1;
    int64_t integer = 0;
    std::string text;
};
Captured g_last;

// Runs inside runOperation on the test thread, so g_last needs no lock. Text is null for other
// payloads, and building a std::string from null is undefined.
bool capture(int64_t port, const TqReplyMessage* m) {
    g_last = {port, m->action, m->payload_kind, m->integer, m->text ? std::string(m->text, m->length) : ""};
    return true;
}

}  // namespace

TEST(CallHandler, ContainsFailuresAndRepliesOnce) {
    tq::storePostMessage(capture);
    struct Case {
        const char* name;
        tq::Operation op;
        int32_t action;
        std::string text;
    };
    // The last case throws an int, which carries no what() text, so the fixed fallback message is
    // expected.
    const Case cases[] = {
        {"success", [] { return tq::OperationResult(uint32_t(7)); }, TQ_ACTION_SUCCESS, ""},
        {"failure text", []() -> tq::OperationResult { throw std::runtime_error("boom"); }, TQ_ACTION_FAILURE,
         "boom"},
        {"failure without text", []() -> tq::OperationResult { throw 42; }, TQ_ACTION_FAILURE,
         "tq_image_handle: the operation failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that a result left by the previous case can't satisfy the checks.
        g_last = {};
        tq::runOperation(99, c.op);
        EXPECT_EQ(g_last.port, 99);
        EXPECT_EQ(g_last.action, c.action);
        EXPECT_EQ(g_last.text, c.text);
    }
    tq::storePostMessage(nullptr);
    g_last = {};
    EXPECT_FALSE(tq::postResult(5, uint32_t(1)));  // no posting function: dropped
    EXPECT_EQ(g_last.port, 0);
}

TEST(CallHandler, TextArgumentsReplaceInvalidUtf8) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Each maximal valid prefix of a broken sequence becomes one U+FFFD, and so does each byte
    // that can't start or continue one. E4 BD is a proper start cut short, giving one mark; C0 and
    // AF are never valid there, giving two; A0 may not follow ED, so ED A0 80 gives three.
    const Case cases[] = {
        {"ascii", "/tmp/a.nc", "/tmp/a.nc"},
        {"valid multibyte", "/tmp/\xE4\xBD\xA0.nc", "/tmp/\xE4\xBD\xA0.nc"},
        {"lone continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
        {"truncated sequence at the end", "a\xE4\xBD", "a\xEF\xBF\xBD"},
        {"overlong encoding", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.input.data());
        EXPECT_EQ(tq::decodeUtf8Lossy({bytes, c.input.size()}), c.expected);
    }
}

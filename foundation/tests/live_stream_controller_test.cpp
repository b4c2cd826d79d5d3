/*
 * Tests how a LiveStreamController hands values to its listeners. Two paths are kept apart:
 * listen() may replay the latest value directly, before it returns, while add() only queues a
 * delivery that arrives when runEvents() empties the event queue. The checks placed between add()
 * and runEvents() therefore show what is stored and what is still pending.
 */
#include "foundation/stream/live_stream_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <optional>
#include <stdexcept>
#include <vector>

#include "test_support/test_app.h"

using namespace kx;

namespace {

void runEvents() {
    // No event loop runs in these tests, so queued deliveries wait until this call.
    QCoreApplication::sendPostedEvents();
}

using Seen = std::vector<std::optional<int>>;

class LiveStream : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApp(); }
};

}  // namespace

TEST_F(LiveStream, NewListenerGetsTheLatestValueAtOnceUnlessItDeclines) {
    LiveStreamController<int> stream(3);
    Seen a, b;
    stream.listen([&](const auto& v) { a.push_back(v); });
    stream.listen([&](const auto& v) { b.push_back(v); }, /*allowBackward=*/false);
    EXPECT_EQ(a, Seen{3});
    EXPECT_TRUE(b.empty());

    LiveStreamController<int> empty;
    Seen c;
    empty.listen([&](const auto& v) { c.push_back(v); });
    EXPECT_EQ(c, Seen{std::nullopt});  // the replay happens even without a value
}

TEST_F(LiveStream, ValuesReachEveryListenerLaterInOrder) {
    LiveStreamController<int> stream;
    Seen a, b;
    stream.listen([&](const auto& v) { a.push_back(v); }, false);
    stream.listen([&](const auto& v) { b.push_back(v); }, false);
    stream.add(1);
    stream.add(2);
    EXPECT_TRUE(a.empty()) << "delivery is asynchronous";
    // The stored value changes at once, although neither 1 nor 2 has been delivered yet.
    EXPECT_EQ(stream.value(), 2);
    runEvents();
    EXPECT_EQ(a, (Seen{1, 2}));
    EXPECT_EQ(b, (Seen{1, 2}));

    Seen late;
    stream.listen([&](const auto& v) { late.push_back(v); });
    // A late listener gets just the latest value, 2, and not the history 1, 2; no events are run
    // for it.
    EXPECT_EQ(late, Seen{2});
}

TEST_F(LiveStream, AutoClearEmitsTheValueThenNothingAndReplaysNothing) {
    LiveStreamController<QString> stream(std::nullopt, /*autoClear=*/true);
    std::vector<std::optional<QString>> a, b;
    stream.listen([&](const auto& v) { a.push_back(v); });
    EXPECT_TRUE(a.empty());
    stream.add(QStringLiteral("v"));
    // The value is already cleared here, yet "v" is still on its way to the first listener,
    // followed by an empty emission.
    EXPECT_FALSE(stream.value().has_value());
    stream.listen([&](const auto& v) { b.push_back(v); });
    EXPECT_TRUE(b.empty());
    runEvents();
    EXPECT_EQ(a, (std::vector<std::optional<QString>>{QStringLiteral("v"), std::nullopt}));
    EXPECT_TRUE(b.empty()) << "subscribed after the add";
}

TEST_F(LiveStream, CancelledOrOrphanedListenersHearNothingMore) {
    LiveStreamController<int> stream;
    Seen kept, cancelled, bound;
    stream.listen([&](const auto& v) { kept.push_back(v); }, false);
    auto sub = stream.listen([&](const auto& v) { cancelled.push_back(v); }, false);
    auto context = std::make_unique<QObject>();
    // This overload ties the listener to a QObject, so destroying the context ends the
    // subscription without a cancel().
    stream.listen(
        context.get(), [&](const auto& v) { bound.push_back(v); }, false);
    EXPECT_EQ(stream.listenerCount(), 3);

    // All three listeners are registered when 1 is queued; two of them go before it is delivered,
    // and only the first may see it.
    stream.add(1);
    sub.cancel();     // before delivery: the pending value is dropped too
    context.reset();  // the widget went away
    runEvents();
    stream.add(2);
    runEvents();

    EXPECT_EQ(kept, (Seen{1, 2}));
    EXPECT_TRUE(cancelled.empty());
    EXPECT_TRUE(bound.empty());
    EXPECT_FALSE(sub.isActive());
    EXPECT_EQ(stream.listenerCount(), 1);
}

TEST_F(LiveStream, AThrowingListenerDoesNotStopTheOthers) {
    LiveStreamController<int> stream;
    Seen after;
    // Registered ahead of the healthy listener, so the exception comes up before the second one
    // has had its turn.
    stream.listen([](const auto&) { throw std::runtime_error("listener failed"); }, false);
    stream.listen([&](const auto& v) { after.push_back(v); }, false);
    stream.add(7);
    runEvents();
    EXPECT_EQ(after, Seen{7});
}

TEST_F(LiveStream, PendingValuesAreDroppedWithTheController) {
    // Declared outside the inner scope, because the listener refers to it and it is read after the
    // controller is gone.
    Seen seen;
    {
        LiveStreamController<int> stream;
        stream.listen([&](const auto& v) { seen.push_back(v); }, false);
        stream.add(1);
    }
    runEvents();
    EXPECT_TRUE(seen.empty());
}

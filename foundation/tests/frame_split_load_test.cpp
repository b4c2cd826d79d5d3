/*
 * Checks that a scheduled task waits for the event loop, that a later task replaces a waiting one,
 * and that disposing or destroying the object drops what still waits.
 */
#include "foundation/nav/frame_split_load.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "test_support/test_app.h"

using namespace kx;

namespace {
void nextTurn() {
    QCoreApplication::sendPostedEvents();
}
}  // namespace

TEST(FrameSplitLoad, RunsTheLatestTaskOnTheNextTurnUnlessDisposed) {
    test::ensureApp();
    FrameSplitLoad load;
    load.initFrameSplitLoad();
    int ran = 0;
    load.scheduleFrameTask([&] { ran = 1; });
    load.scheduleFrameTask([&] { ran = 2; });
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(load.hasPendingFrameTask());
    QCoreApplication::processEvents();
    nextTurn();
    EXPECT_EQ(ran, 2) << "only the latest waits";

    load.scheduleFrameTask([&] { ran = 3; });
    load.disposeFrameSplitLoad();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(load.isFrameSplitDisposed());
    load.scheduleFrameTask([&] { ran = 4; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 2) << "nothing is scheduled on a disposed view";

    // Destruction alone has to drop the waiting task, with no dispose call before it. The lambda
    // refers only to ran, which is still alive, so a late run would show as 5.
    auto gone = std::make_unique<FrameSplitLoad>();
    gone->scheduleFrameTask([&] { ran = 5; });
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 2);
}

/*
 * Tests the loading overlay, both through wrapLoading(), which ties it to a future, and through
 * direct showLoading() and hideLoading() calls. The fixture's manual clock stands in for real
 * time, so the limits of one and thirty seconds are checked to the millisecond without waiting. A
 * test drives a QPromise as the work, moves the clock, and looks at the overlay and at the future
 * that wrapLoading() returned. The overlay and the root widget are global state, which TearDown()
 * clears for the next test.
 */
#include "foundation/config/loading.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPromise>
#include <QTest>
#include <QVBoxLayout>
#include <stdexcept>

#include "foundation/config/global_config.h"
#include "foundation/nav/navigator.h"
#include "foundation/nav/timer_source.h"
#include "foundation/overlay/overlay_host.h"
#include "test_support/test_app.h"
#include "test_support/wait_until.h"

using namespace kx;

namespace {

// A main window with a navigator two pages deep, published as the application's root.
class LoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        root = std::make_unique<QWidget>();
        root->resize(320, 240);
        auto* layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(root.get());
        nav->setTransitionDuration(0);
        layout->addWidget(nav);
        nav->push(new QLabel(QStringLiteral("home")));
        page = new QLabel(QStringLiteral("job"));
        nav->push(page);
        // showLoading() finds its place through this pointer and returns null when it is not set.
        GlobalConfig::def().globalContext = root.get();
        root->show();
        // The window must really be on screen, since isVisible() on the overlay is true only when
        // its parents are shown as well.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get(), kx::kWaitLimitMs));
    }
    void TearDown() override {
        // The overlay goes first and the global pointer is cleared before the root is destroyed,
        // so neither outlives the window it refers to.
        hideLoading();
        GlobalConfig::def().globalContext = nullptr;
        root.reset();
    }

    bool overlayShows() const { return loadingEntry() != nullptr && loadingEntry()->isVisible(); }

    template <class T>
    static bool delivered(const QFuture<T>& f) {
        // Tests assert this before they call result(), which would block for good on a future that
        // never finishes.
        return waitForFuture(f);
    }

    ManualTimerSource clock;
    std::unique_ptr<QWidget> root;
    Navigator* nav = nullptr;
    QLabel* page = nullptr;
};

}  // namespace

TEST_F(LoadingTest, WorkUnderASecondNeverShowsTheOverlay) {
    QPromise<int> work;
    work.start();
    QFuture<int> answer = wrapLoading(work.future(), clock);
    clock.advance(999);
    work.addResult(5);
    work.finish();
    ASSERT_TRUE(delivered(answer));
    // Runs far past both limits: a timer left over from the finished call would bring the overlay
    // up here.
    clock.advance(60000);
    EXPECT_FALSE(overlayShows());
    EXPECT_EQ(answer.result(), 5);
}

TEST_F(LoadingTest, LongWorkShowsTheOverlayFromOneToThirtySecondsAndStillDelivers) {
    QPromise<int> work;
    work.start();
    QFuture<int> answer = wrapLoading(work.future(), clock);
    clock.advanceTo(999);
    EXPECT_FALSE(overlayShows());
    clock.advanceTo(1000);
    ASSERT_TRUE(overlayShows());
    // The caption starts at 30 when the overlay appears, one second into the call.
    EXPECT_EQ(loadingEntry()->caption(), QStringLiteral("30"));
    clock.advanceTo(29999);
    EXPECT_TRUE(overlayShows());
    // Both limits count from the call, not from the overlay's appearance, so it is visible for 29
    // seconds, from 1000 to 29999.
    clock.advanceTo(30000);
    EXPECT_FALSE(overlayShows());

    // The time-out takes away only the overlay; the work goes on, and its result at 40000 still
    // arrives.
    clock.advanceTo(40000);
    work.addResult(7);
    work.finish();
    ASSERT_TRUE(delivered(answer));
    EXPECT_EQ(answer.result(), 7);
    EXPECT_FALSE(overlayShows());
}

TEST_F(LoadingTest, FailuresArePassedOnBeforeAndAfterTheTimeOut) {
    struct Case {
        const char* name;
        qint64 failAt;
    };
    for (const Case c :
         {Case{"while the overlay shows", 5000}, Case{"after the overlay was forced away", 40000}}) {
        QPromise<int> work;
        work.start();
        QFuture<int> answer = wrapLoading(work.future(), clock);
        // The clock carries on between the cases, so the step is relative: the second case starts
        // at 5000 and fails at 45000, which is 40 seconds into its own call.
        clock.advance(c.failAt);
        work.setException(std::make_exception_ptr(std::runtime_error("device gone")));
        work.finish();
        ASSERT_TRUE(delivered(answer)) << c.name;
        EXPECT_FALSE(overlayShows()) << c.name;
        try {
            answer.result();
            ADD_FAILURE() << c.name << ": no error passed on";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "device gone") << c.name;
        }
    }
}

TEST_F(LoadingTest, OverlappingCallsKeepTheOverlayUntilTheLastEnds) {
    QPromise<int> first, second;
    first.start();
    second.start();
    QFuture<int> a = wrapLoading(first.future(), clock);
    clock.advance(500);
    // The second call starts at 500 and reaches its own one-second mark at 1500, so by then both
    // calls want the overlay.
    QFuture<int> b = wrapLoading(second.future(), clock);
    clock.advanceTo(1500);
    ASSERT_TRUE(overlayShows());
    LoadingOverlayView* shown = loadingEntry();

    first.addResult(1);
    first.finish();
    ASSERT_TRUE(delivered(a));
    EXPECT_TRUE(overlayShows()) << "the second call still runs";
    EXPECT_EQ(loadingEntry(), shown) << "the same overlay, not a new one";

    clock.advanceTo(3000);
    second.addResult(2);
    second.finish();
    ASSERT_TRUE(delivered(b));
    EXPECT_FALSE(overlayShows());
}

TEST_F(LoadingTest, WhileLoadingBackIsRefusedAndTapsDoNotReachThePage) {
    ASSERT_TRUE(showLoading());
    // The overlay sits on the current top route instead of adding a page, so the depth stays 2
    // while back is refused.
    EXPECT_EQ(loadingEntry()->route(), nav->topRoute());
    EXPECT_FALSE(nav->maybePop());
    EXPECT_EQ(nav->depth(), 2);

    // childAt() expects coordinates of the root, and it returns the deepest visible child there:
    // the overlay or one of its parts while loading, the page afterwards.
    const QPoint onPage = page->mapTo(root.get(), page->rect().center());
    QWidget* hit = root->childAt(onPage);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit == loadingEntry() || loadingEntry()->isAncestorOf(hit)) << hit->metaObject()->className();

    hideLoading();
    EXPECT_EQ(root->childAt(onPage), page) << "input reaches the page again";
    EXPECT_TRUE(nav->maybePop());
}

TEST_F(LoadingTest, ShowingAgainReplacesTheOverlayAndNothingShowsWithoutARoot) {
    LoadingOverlayView* first = showLoading();
    LoadingOverlayView* second = showLoading();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(loadingEntry(), second);
    // Widgets given to deleteLater() stay children until their deferred delete is handled, so
    // these events are flushed before the overlays are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(root->findChildren<LoadingOverlayView*>().size(), 1);

    hideLoading();
    GlobalConfig::def().globalContext = nullptr;
    EXPECT_EQ(showLoading(), nullptr);
}

TEST_F(LoadingTest, WorkWithoutAValueIsWrappedToo) {
    QPromise<void> work;
    work.start();
    QFuture<void> answer = wrapLoading(work.future(), clock);
    clock.advance(2000);
    EXPECT_TRUE(overlayShows());
    work.setException(std::make_exception_ptr(std::runtime_error("lost")));
    work.finish();
    ASSERT_TRUE(delivered(answer));
    EXPECT_FALSE(overlayShows());
    // A QFuture<void> has no result() to read, so waiting on it is what rethrows the stored
    // exception.
    EXPECT_THROW(answer.waitForFinished(), std::runtime_error);
}

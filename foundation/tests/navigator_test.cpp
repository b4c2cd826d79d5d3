/*
 * Pushes and pops pages on a navigator and follows the future that each push returns to the value
 * the page is popped with. The fixture starts with one home page and no transition time, so a test
 * that wants a transition shows the window, sets a duration and waits for the end within a time
 * limit. The plain tests at the end check the placement of pages as a function of progress, and
 * then rebuilds and callbacks that are held back while a FramePhaseScope lives and run once events
 * are processed.
 */
#include "foundation/nav/navigator.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "foundation/nav/state_ex.h"
#include "test_support/test_app.h"
#include "test_support/wait_until.h"

using namespace kx;

namespace {

class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is made, so this call has to
        // stay first.
        test::ensureApp();
        nav = std::make_unique<Navigator>();
        nav->resize(200, 300);
        // Set before the first push, so that pages change without a transition unless a test asks
        // for one.
        nav->setTransitionDuration(0);
        nav->push(new QLabel(QStringLiteral("home")));
    }
    std::unique_ptr<Navigator> nav;
};

// Declares its transition itself, so the navigator can find it without an argument to push.
class DialogLikePage : public QWidget, public TranslationTypeImpl {
public:
    TranslationType translationType() const override { return TranslationType::scaleFade; }
};

// Counts its rebuilds, which lets a test tell an immediate rebuild from a postponed one.
class CountingPage : public QWidget, public Rebuildable {
public:
    void rebuild() override { ++rebuilds; }
    int rebuilds = 0;
};

}  // namespace

TEST_F(NavigatorTest, PushAnswersTheValueThePageIsPoppedWith) {
    auto* page = new QLabel(QStringLiteral("details"));
    // The pointer turns null when the page is deleted, so the test can ask about the page later
    // without touching freed memory.
    QPointer<QWidget> watched = page;
    QFuture<QVariant> result = nav->push(page);
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->stack()->currentWidget(), page);
    EXPECT_FALSE(result.isFinished());

    // The pop starts from the page, not from the navigator, and the value is in the future as soon
    // as the call returns.
    EXPECT_TRUE(NavigatorEx::pop(page, 42));
    ASSERT_TRUE(result.isFinished());
    EXPECT_EQ(result.result(), QVariant(42));
    EXPECT_EQ(nav->depth(), 1);
    // The page goes by a deferred delete, and no event loop runs here, so that event is delivered
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull()) << "a popped page is released";

    EXPECT_FALSE(nav->pop()) << "the first page stays";
}

// A caller waiting on a page (a picker, say) may open the next page the moment it is answered;
// that page ends up shown and on top, with or without a transition.
TEST_F(NavigatorTest, APageOpenedWhenThePageAboveIsAnsweredEndsOnTop) {
    nav->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(nav.get(), kx::kWaitLimitMs));
    for (const int duration : {0, 50}) {
        SCOPED_TRACE(duration);
        nav->setTransitionDuration(duration);
        QWidget* home = nav->routeAt(0)->page();
        QPointer<QWidget> next;
        // The checks right after pop need this continuation to have run inside it. An invalid
        // value means that the page went without an answer, in which case nothing is opened.
        nav->push(new QLabel(QStringLiteral("picker"))).then(nav.get(), [&](const QVariant& picked) {
            if (picked.isValid()) next = new QLabel(picked.toString());
            if (next) nav->push(next);
        });
        // Ends the push's own transition, so that the pop below starts from a settled navigator.
        nav->finishTransition();
        EXPECT_TRUE(nav->pop(QStringLiteral("design")));
        ASSERT_TRUE(next);
        EXPECT_EQ(nav->depth(), 2);
        EXPECT_EQ(nav->topRoute()->page(), next.data());
        EXPECT_EQ(nav->stack()->currentWidget(), next.data());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !nav->isTransitioning(); }, kx::kWaitLimitMs));
        // Checked again after the wait, because the end of the pop's transition must not bring the
        // home page back over the new one.
        EXPECT_EQ(nav->stack()->currentWidget(), next.data());
        EXPECT_TRUE(next->isVisible());
        EXPECT_FALSE(home->isVisible());
        // Popping without a transition leaves only the home page for the next duration.
        nav->setTransitionDuration(0);
        EXPECT_TRUE(nav->pop());
    }
}

TEST_F(NavigatorTest, APageCanRefuseTheBackAction) {
    auto* page = new QWidget;
    QFuture<QVariant> result = nav->push(page);
    bool allow = false;
    {
        // The callback is asked at each attempt and reads allow by reference, so flipping the flag
        // is enough to let the second attempt through.
        RouteWillPopScope veto(page, nullptr, [&] { return allow; });
        EXPECT_FALSE(nav->maybePop());
        EXPECT_EQ(nav->depth(), 2);
        allow = true;
        EXPECT_TRUE(nav->maybePop(QStringLiteral("ok")));
    }
    EXPECT_EQ(result.result(), QVariant(QStringLiteral("ok")));
}

TEST_F(NavigatorTest, TheVetoEndsWithTheWidgetThatHoldsIt) {
    auto* page = new QWidget;
    nav->push(page);
    auto* guard = new QWidget(page);
    // The scope hangs on a child of the page, yet it guards the page's route. Deleting that child
    // ends the veto while the page itself lives on.
    new RouteWillPopScope(guard, nullptr, [] { return false; });
    EXPECT_FALSE(nav->maybePop());
    delete guard;
    EXPECT_TRUE(nav->maybePop());
}

TEST_F(NavigatorTest, WaitingCallersHearNothingWhenTheNavigatorGoes) {
    QFuture<QVariant> result = nav->push(new QWidget);
    // Destroying the navigator finishes the open futures with an invalid value, so callers are not
    // left waiting and can tell this from a real answer.
    nav.reset();
    ASSERT_TRUE(result.isFinished());
    EXPECT_FALSE(result.result().isValid());
}

TEST_F(NavigatorTest, PagesDeclareTheirTransitionThroughWrappers) {
    auto* outer = new QWidget;
    auto* middle = new QWidget(outer);
    auto* declared = new DialogLikePage;
    declared->setParent(middle);
    EXPECT_EQ(RouteWidgetEx::getWidgetTranslationType(outer), TranslationType::scaleFade);
    // The declaring page sits two levels below the outer one. A limit of 2 stops short of it,
    // while the default limit reaches it.
    EXPECT_EQ(RouteWidgetEx::getWidgetTranslationType(outer, 2), std::nullopt) << "too deep";
    nav->push(outer);
    EXPECT_EQ(nav->topRoute()->translationType(), TranslationType::scaleFade);
    EXPECT_EQ(toString(TranslationType::translationFade), QStringLiteral("TranslationType.translationFade"));
}

TEST_F(NavigatorTest, TransitionsPlaySnapshotsAndLeaveTheRightPageShown) {
    nav->setTransitionDuration(50);
    nav->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(nav.get(), kx::kWaitLimitMs));
    auto* page = new QLabel(QStringLiteral("next"));
    nav->push(page, TranslationType::slide);
    EXPECT_TRUE(nav->isTransitioning());
    // The stack switches to the new page at once; only the picture of the change takes time.
    EXPECT_EQ(nav->stack()->currentWidget(), page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !nav->isTransitioning(); }, kx::kWaitLimitMs));

    EXPECT_TRUE(nav->pop());
    EXPECT_TRUE(nav->isTransitioning());
    // The pop has already taken the depth down to 1 although its transition still runs, so this
    // push brings it to 2.
    nav->push(new QLabel(QStringLiteral("another")), TranslationType::fade);  // cuts the pop short
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !nav->isTransitioning(); }, kx::kWaitLimitMs));
}

TEST(TransitionPlacement, IncomingPagesEndInPlaceAndSameKindPagesMoveAside) {
    struct Case {
        TranslationType type;
        PageTransitionView::Placement start;
    };
    // A placement lists opacity, offset and scale. The fade, for example, starts at {0, {}, 1}:
    // transparent, in place and at full size. The scale starts opaque at size 0.
    const Case cases[] = {
        {TranslationType::fade, {0, {}, 1}},
        {TranslationType::slide, {1, {1, 0}, 1}},
        {TranslationType::scale, {1, {}, 0}},
        {TranslationType::scaleFade, {0, {}, 0}},
        {TranslationType::translation, {1, {0, 1}, 1}},
        {TranslationType::translationFade, {0, {0, 1}, 1}},
    };
    // Whatever the start, progress 1 has to be the plain placement, opaque, unmoved and unscaled,
    // so the page does not jump when the transition ends.
    for (const Case& c : cases) {
        const auto start = PageTransitionView::incoming(c.type, 0);
        const auto end = PageTransitionView::incoming(c.type, 1);
        EXPECT_DOUBLE_EQ(start.opacity, c.start.opacity) << qPrintable(toString(c.type));
        EXPECT_EQ(start.offset, c.start.offset) << qPrintable(toString(c.type));
        EXPECT_DOUBLE_EQ(start.scale, c.start.scale) << qPrintable(toString(c.type));
        EXPECT_DOUBLE_EQ(end.opacity, 1) << qPrintable(toString(c.type));
        EXPECT_EQ(end.offset, QPointF()) << qPrintable(toString(c.type));
        EXPECT_DOUBLE_EQ(end.scale, 1) << qPrintable(toString(c.type));
    }
    // On a slide the old page moves out by as much as the new one moves in, from 0 to -1 against 1
    // to 0. The other kinds checked here change it by only a fifth.
    EXPECT_EQ(PageTransitionView::outgoing(TranslationType::slide, 1).offset, QPointF(-1, 0));
    EXPECT_DOUBLE_EQ(PageTransitionView::outgoing(TranslationType::scale, 1).scale, 0.8);
    EXPECT_DOUBLE_EQ(PageTransitionView::outgoing(TranslationType::fade, 1).opacity, 0.8);
    EXPECT_EQ(PageTransitionView::outgoing(TranslationType::translation, 1).offset, QPointF(0, -0.2));
}

TEST(StateEx, UpdateStateRebuildsAtOnceOutsideAFrameAndAfterItInside) {
    test::ensureApp();
    auto* page = new CountingPage;
    QPointer<QWidget> pointer = page;
    EXPECT_TRUE(StateEx::updateState(pointer));
    EXPECT_EQ(page->rebuilds, 1);
    {
        FramePhaseScope frame;
        // Inside a frame the answer true means that the rebuild is accepted, not that it has run.
        EXPECT_TRUE(StateEx::updateState(pointer));
        EXPECT_EQ(page->rebuilds, 1) << "not while the frame is drawn";
    }
    QCoreApplication::sendPostedEvents();
    QTest::qWait(1);
    EXPECT_EQ(page->rebuilds, 2);

    {
        FramePhaseScope frame;
        EXPECT_TRUE(StateEx::updateState(pointer));
    }
    // Deleting the page while a rebuild is pending nulls the pointer, so the next request is
    // refused.
    delete page;
    EXPECT_FALSE(StateEx::updateState(pointer)) << "a widget that is gone answers false";
    QTest::qWait(1);  // the pending rebuild of the deleted page must not run
}

TEST(StateEx, FrameAndDelayCallbacks) {
    test::ensureApp();
    qint64 stamp = 0;
    postFrameCallbackIfNeed([&](qint64 t) { stamp = t; });
    EXPECT_GT(stamp, 0) << "outside a frame it runs before returning";

    bool ran = false;
    {
        QObject context;
        // The callback waits for the event loop, and its context is destroyed at the end of this
        // block before the loop gets a turn.
        postFrameCallback([&](qint64) { ran = true; }, &context);
    }
    QTest::qWait(1);
    EXPECT_FALSE(ran) << "dropped with its context";

    int delayed = 0;
    // The timer deletes itself after firing, so the caller holds it through a guarded pointer and
    // must expect null.
    QPointer<QTimer> timer = postDelayCallback([&] { ++delayed; }, 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return delayed == 1; }, kx::kWaitLimitMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(timer.isNull());
}

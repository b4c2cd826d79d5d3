/*
 * Drives dialogs through real clicks, keys and direct calls, and checks what they answer, which
 * one closes and where the keyboard goes. Most dialog tests go through the show() helper, which
 * turns the animation off unless asked and records each answer in an Outcome. A DialogHost per
 * window is asked which route is on top and how many are open. Other tests need no open dialog:
 * they feed numbers to the transition, geometry and release functions and compare the results. The
 * rest cover the buttons, the drag-to-close sheet and the padding of the message dialog.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "test_support/wait_until.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/view/pull_back_widget.h"
#include "ui_kit/widget_ex/will_pop_scope.h"

namespace kx {
namespace {

using DialogExtension::DialogOptions;
using DialogExtension::showWidgetDialog;

std::unique_ptr<QWidget> makeWindow(QSize size = QSize(800, 600)) {
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    window->show();
    return window;
}

IosNormalDialog* question() {
    return new IosNormalDialog({"Tip", QString("Restore previous project?"), "cancel", "Confirm"});
}

// Keeping the count beside the value tells a dialog that is still open (0 calls) from one closed
// without a result (1 call, invalid value), and shows a second answer as 2.
struct Outcome {
    int calls = 0;
    QVariant value;
};

// The callback keeps a reference to the outcome. Destroying a window answers the dialogs still
// open in it, so an Outcome whose dialog may stay open to the end of a test must be declared
// before the window, as locals are destroyed in reverse order.
DialogPageRoute* show(QWidget* window, QWidget* view, Outcome& outcome, DialogOptions options = {}) {
    // An explicit std::nullopt is replaced as well. Without an animation the tests can check the
    // answer right after the click or key, with no event loop in between.
    if (!options.type) options.type = TranslationType::none;
    return showWidgetDialog(window, view, options, [&outcome](const QVariant& v) {
        ++outcome.calls;
        outcome.value = v;
    });
}

TEST(Dialogs, EachWayOfClosingAnswersItsResult) {
    enum class Act { confirm, cancel, barrier, escape };
    struct Case {
        const char* name;
        Act act;
        QVariant expected;
    };
    // Only the two buttons carry a value. The barrier and Escape give an invalid QVariant, so a
    // caller can tell "cancel" (false) from "dismissed".
    const Case cases[] = {{"confirm", Act::confirm, true},
                          {"cancel", Act::cancel, false},
                          {"barrier", Act::barrier, QVariant()},
                          {"escape", Act::escape, QVariant()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        auto window = makeWindow();
        auto* dialog = question();
        DialogPageRoute* route = show(window.get(), dialog, outcome);
        ASSERT_TRUE(route);
        EXPECT_TRUE(DialogHost::isDialogOpen(window.get()));
        switch (c.act) {
            case Act::confirm:
                QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
                break;
            case Act::cancel:
                QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
                break;
            case Act::barrier:
                // The point (3, 3) lies in the route's corner, away from the centred panel, so the
                // press lands on the barrier itself.
                QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
                break;
            case Act::escape:
                QTest::keyClick(route, Qt::Key_Escape);
                break;
        }
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.value, c.expected);
        EXPECT_TRUE(route->result().isFinished());
        EXPECT_FALSE(DialogHost::isDialogOpen(window.get()));
    }
}

TEST(Dialogs, PressesOnThePanelDoNotReachTheBarrier) {
    Outcome outcome;
    auto window = makeWindow();
    auto* dialog = question();
    DialogPageRoute* route = show(window.get(), dialog, outcome);
    auto* panel = dialog->findChild<DialogPanel*>();
    ASSERT_TRUE(panel);
    // The click goes to the panel's own corner rather than to a button. If the panel let the press
    // through to its parent, the route would take it for a barrier click and close.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_FALSE(route->isCompleted());
}

TEST(Dialogs, BarrierAndBackObeyTheirGuards) {
    Outcome outcome, guarded;
    auto window = makeWindow();
    DialogPageRoute* route =
        show(window.get(), question(), outcome, {.barrierDismissible = false, .type = std::nullopt});
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(outcome.calls, 0);

    // This second dialog keeps the default options, under which a barrier click closes, so the
    // willPop wrapper alone is what holds back both Escape and the click.
    auto* view = WidgetEx::willPop(question());
    DialogPageRoute* top = show(window.get(), view, guarded);
    QTest::keyClick(top, Qt::Key_Escape);
    QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(guarded.calls, 0);
    EXPECT_EQ(DialogHost::of(window.get())->openDialogCount(), 2);
}

TEST(Dialogs, ClosingIsIdempotentAndClosesTheOwningDialog) {
    Outcome lower, upper, third;
    auto window = makeWindow();
    auto* lowerView = question();
    DialogPageRoute* lowerRoute = show(window.get(), lowerView, lower);
    auto* upperView = question();
    show(window.get(), upperView, upper);

    // The widget belongs to the lower dialog: that one closes, not the one on top.
    DialogMixin::closeDialogIf(lowerView->cancelButton());
    EXPECT_EQ(lower.calls, 1);
    EXPECT_EQ(upper.calls, 0);
    // The route has already been answered by the close above, so a second complete() is refused
    // with false and the callback does not run again.
    EXPECT_FALSE(lowerRoute->complete(true));

    // A double tap on confirm answers once and leaves nothing else closed.
    auto* thirdView = question();
    show(window.get(), thirdView, third);
    auto* confirm = qobject_cast<QAbstractButton*>(thirdView->confirmButton());
    // The first click closes the dialog and may delete the button with it. The QPointer turns null
    // in that case, so the second click is skipped instead of using a dead pointer.
    QPointer<QAbstractButton> guard(confirm);
    confirm->click();
    if (guard) guard->click();
    EXPECT_EQ(third.calls, 1);
    EXPECT_EQ(upper.calls, 0);
    // Three dialogs were opened; the lower and the third have closed, which leaves the upper one.
    EXPECT_EQ(DialogHost::of(window.get())->openDialogCount(), 1);
}

TEST(Dialogs, ShowingOnAGoneContextAnswersNothingAtOnce) {
    Outcome outcome;
    // With no window there is nothing to show on, so the call returns null. The callback still
    // runs before the return, with an invalid value, so a caller waiting for an answer is not left
    // hanging.
    EXPECT_EQ(showWidgetDialog(nullptr, question(), {},
                               [&](const QVariant& v) {
                                   ++outcome.calls;
                                   outcome.value = v;
                               }),
              nullptr);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.value.isValid());
}

TEST(Dialogs, TheHostTellsWhenADialogIsOpen) {
    Outcome outcome;
    auto window = makeWindow();
    EXPECT_FALSE(DialogHost::isDialogOpen(window.get()));
    // The host can be fetched before any dialog is shown, which lets the spy connect early enough
    // to catch the first change.
    DialogHost* host = DialogHost::of(window.get());
    QSignalSpy spy(host, &DialogHost::openDialogCountChanged);
    DialogPageRoute* route = show(window.get(), question(), outcome);
    EXPECT_TRUE(DialogHost::isDialogOpen(window.get()));
    route->complete();
    EXPECT_FALSE(DialogHost::isDialogOpen(window.get()));
    // One signal for the opening and one for the closing; the second carries the new count, 0.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 0);
}

// The window goes with dialogs open and the keyboard in the top one: each route answers none, and
// their going reaches no host that is already half gone (a sanitizer sees it if it does).
TEST(Dialogs, AWindowClosedWithDialogsOpenAnswersThemNone) {
    Outcome first;
    Outcome second;
    auto window = makeWindow();
    show(window.get(), question(), first);
    auto* field = new QLineEdit;
    show(window.get(), field, second);
    field->setFocus();
    window.reset();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_FALSE(first.value.isValid());
    EXPECT_FALSE(second.value.isValid());
}

// A dialog that keeps above stays the top one while others open after it, over them on the screen
// too; once it is answered the newest of the others is on top.
TEST(Dialogs, ADialogThatKeepsAboveStaysOverTheOnesOpenedAfterIt) {
    Outcome asked;
    Outcome later;
    Outcome last;
    auto window = makeWindow();
    DialogOptions above;
    above.keepAbove = true;
    // The local variable hides the function of the same name from its own initializer on, so the
    // call has to be qualified.
    DialogPageRoute* question = show(window.get(), kx::question(), asked, above);
    DialogPageRoute* panel = show(window.get(), new QLabel(QStringLiteral("finished")), later);
    DialogPageRoute* next = show(window.get(), new QLabel(QStringLiteral("next")), last);
    DialogHost* host = DialogHost::of(window.get());
    EXPECT_EQ(host->topRoute(), question);
    // childAt() returns the deepest child at the point, which may be a label inside the dialog, so
    // both the route itself and anything below it count.
    QWidget* atCentre = window->childAt(window->rect().center());
    EXPECT_TRUE(atCentre == question || question->isAncestorOf(atCentre))
        << (atCentre ? atCentre->metaObject()->className() : "nothing");
    QWidget* focus = window->focusWidget();
    EXPECT_TRUE(focus == question || question->isAncestorOf(focus))
        << (focus ? focus->metaObject()->className() : "nothing");
    // Qt keeps sibling widgets in stacking order in the child list, the last one drawn on top, so
    // the order of the direct children shows what covers what.
    const QList<DialogPageRoute*> stacked =
        host->findChildren<DialogPageRoute*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(stacked.last(), question) << "drawn over the others";
    EXPECT_LT(stacked.indexOf(panel), stacked.indexOf(next));

    question->complete(true);
    EXPECT_EQ(asked.calls, 1);
    EXPECT_EQ(host->topRoute(), next);
}

// These two views differ only in the override: the first leaves the choice to DialogMixin's
// default, the second names its own transition.
class Declaring : public QWidget, public DialogMixin {};
class ScaleDeclaring : public QWidget, public DialogMixin {
public:
    TranslationType translationType() const override { return TranslationType::scaleFade; }
};

TEST(DialogTransitions, TheCallerThenTheViewChooses) {
    Declaring mixin;
    ScaleDeclaring scale;
    QWidget plain;
    // A type given by the caller wins; without one the view is asked if it is a DialogMixin; a
    // plain widget leaves the choice empty. An empty type still lasts 200, as fade does, while
    // none lasts 0.
    EXPECT_EQ(DialogTransitions::choose(std::nullopt, &mixin), TranslationType::translationFade);
    EXPECT_EQ(DialogTransitions::choose(std::nullopt, &scale), TranslationType::scaleFade);
    EXPECT_EQ(DialogTransitions::choose(TranslationType::translation, &mixin), TranslationType::translation);
    EXPECT_EQ(DialogTransitions::choose(std::nullopt, &plain), std::nullopt);

    EXPECT_EQ(DialogTransitions::duration(TranslationType::none), 0);
    EXPECT_EQ(DialogTransitions::duration(TranslationType::fade), 200);
    EXPECT_EQ(DialogTransitions::duration(std::nullopt), 200);
}

TEST(DialogTransitions, PlacementsAtTheStartAndEnd) {
    struct Case {
        std::optional<TranslationType> type;
        double t;
        double opacity;
        QPointF offset;
        double scale;
    };
    const Case cases[] = {
        {std::nullopt, 0, 0, {}, 1},
        {std::nullopt, 1, 1, {}, 1},
        {TranslationType::translation, 0, 1, {0, 1}, 1},
        {TranslationType::translationFade, 0, 0, {0, 1}, 1},
        {TranslationType::translationFade, 1, 1, {0, 0}, 1},
        {TranslationType::scale, 0, 1, {}, 0},
        {TranslationType::scaleFade, 0.5, 0.5, {}, -1},
        {TranslationType::slide, 0, 1, {1, 0}, 1},
    };
    for (const Case& c : cases) {
        const auto p = DialogTransitions::placement(c.type, c.t);
        EXPECT_NEAR(p.opacity, c.opacity, 1e-9);
        EXPECT_NEAR(p.offset.x(), c.offset.x(), 1e-9);
        EXPECT_NEAR(p.offset.y(), c.offset.y(), 1e-9);
        if (c.scale >= 0) {
            EXPECT_NEAR(p.scale, c.scale, 1e-9);
        }
    }
}

// The answer and the removal are separate steps: complete() delivers the value at once, while the
// route lives on for its exit animation. wait() counts only signals that arrive after it starts,
// so the test would fail if complete() destroyed the route directly.
TEST(DialogTransitions, AnAnimatedDialogSettlesAndLeavesAfterItsExit) {
    Outcome outcome;
    auto window = makeWindow();
    auto* view = question();
    DialogPageRoute* route = show(window.get(), view, outcome, {.type = TranslationType::translationFade});
    EXPECT_TRUE(route->isTransitioning());
    QPointer<DialogPageRoute> guard(route);
    QSignalSpy destroyed(route, &QObject::destroyed);
    route->finishTransition();
    EXPECT_TRUE(view->isVisible());
    route->complete(true);
    EXPECT_EQ(outcome.value, QVariant(true));
    EXPECT_TRUE(destroyed.wait(kWaitLimitMs));
    EXPECT_TRUE(guard.isNull());
}

TEST(DialogShells, PanelSizes) {
    // Content that asks for 5000 at any width shows the upper limit: both sides of the panel stop
    // at the shorter side of the window, 1080 for 1920 x 1080 and 800 for 800 x 1200.
    const auto tall = [](int) { return 5000; };
    EXPECT_EQ(DialogMixin::centerPanelGeometry({1920, 1080}, {}, {1920, 1080}, tall).size(),
              QSize(1080, 1080));
    EXPECT_EQ(DialogMixin::centerPanelGeometry({800, 1200}, {}, {800, 1200}, tall).size(), QSize(800, 800));
    // The default insets leave 600 of the 800 in width. The content asks for a height of 100, so
    // the top is (600 - 100) / 2 = 250.
    const QRect centred = DialogMixin::centerPanelGeometry({800, 600}, DialogMixin::defaultInsets(),
                                                           {800, 600}, [](int) { return 100; });
    EXPECT_EQ(centred, QRect(100, 250, 600, 100));
    // Insets wider than a narrow window leave an empty panel, never a negative one.
    const QRect narrow =
        DialogMixin::centerPanelGeometry({100, 90}, DialogMixin::defaultInsets(), {100, 90}, tall);
    EXPECT_GE(narrow.width(), 0);
    EXPECT_GE(narrow.height(), 0);
    EXPECT_EQ(narrow.size(), QSize(0, 0));
    // The restore question's insets make it 400 wide; on a window under 400 it shrinks to the window.
    const auto restoreInsets = [](int w) { return QMargins((w - 400) / 2, 0, (w - 400) / 2, 0); };
    EXPECT_EQ(DialogMixin::centerPanelGeometry({1000, 700}, restoreInsets(1000), {1000, 700}, tall).width(),
              400);
    EXPECT_EQ(DialogMixin::centerPanelGeometry({300, 700}, restoreInsets(300), {300, 700}, tall).width(),
              300);

    // Content of 1000 is cut to 480, four fifths of the window's 600, and the sheet starts at 600
    // - 480 = 120. Content of 200 fits and keeps its height, so the sheet starts at 400.
    EXPECT_EQ(DialogMixin::bottomSheetGeometry({800, 600}, 1000), QRect(0, 120, 800, 480));
    EXPECT_EQ(DialogMixin::bottomSheetGeometry({800, 600}, 200), QRect(0, 400, 800, 200));
    // The column ends at the right edge: 1200 - 480 = 720. On the small window it takes the full
    // width of 300, and its height, 100 - 56 - 65 = -21, is raised to 0.
    EXPECT_EQ(DialogMixin::rightColumnGeometry({1200, 800}, 56), QRect(720, 56, 480, 800 - 56 - 65));
    EXPECT_EQ(DialogMixin::rightColumnGeometry({300, 100}, 56), QRect(0, 56, 300, 0));
}

TEST(DialogShells, ConfirmReactsOnlyWhenEnabledCancelAlways) {
    int confirms = 0, cancels = 0;
    ConfirmButton off(false, nullptr, true, {}, [&] { ++confirms; });
    ConfirmButton on(true, nullptr, true, {}, [&] { ++confirms; });
    CancelButton cancel(false, "cancel", [&] { ++cancels; });
    // The casts give the list one element type, as the buttons are of different classes. All three
    // get the same click, so the counts below show which of them answered.
    for (QWidget* w :
         {static_cast<QWidget*>(&off), static_cast<QWidget*>(&on), static_cast<QWidget*>(&cancel)}) {
        w->resize(w->sizeHint());
        w->show();
        QTest::mouseClick(w, Qt::LeftButton);
    }
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(cancels, 1);
}

TEST(DialogShells, IconTitleConfirmsThenClosesItsDialog) {
    Outcome outcome;
    auto window = makeWindow();
    int confirmed = 0;
    QWidget* title = DialogMixin::buildDialogIconTitle(
        true, [&] { ++confirmed; }, "align");
    show(window.get(), DialogMixin::buildBottomChildrenDialog({title, nullptr}), outcome);
    // value(0) gives null for an empty list where an index would be out of range, and the
    // assertion then stops the test before the click.
    auto* check = title->findChildren<ConfirmButton*>().value(0);
    ASSERT_TRUE(check);
    check->click();
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(outcome.calls, 1);
    // The title's callback runs and the dialog closes, but without a value: unlike the message
    // dialog's confirm button, this one does not answer true.
    EXPECT_FALSE(outcome.value.isValid());
}

TEST(PullBack, ReleaseDecisions) {
    using R = PullBackWidget::Release;
    struct Case {
        bool vertical;
        bool scrolled;
        double velocity;
        double value;
        R expected;
    };
    // The drag is a fraction of the height, and 0.31 closes while 0.29 springs back. A fast
    // release closes even a short drag, but the speed must be above 500; exactly 500 is not
    // enough. A sheet that is not vertical, or whose content is scrolled, leaves the release alone
    // however far or fast it was.
    const Case cases[] = {
        {true, false, 0, 0.31, R::pullBack},   {true, false, 0, 0.29, R::springBack},
        {true, false, 501, 0.05, R::pullBack}, {true, false, 500, 0.05, R::springBack},
        {true, true, 900, 0.9, R::notTaken},   {false, false, 900, 0.9, R::notTaken},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PullBackWidget::decideRelease(c.vertical, c.scrolled, c.velocity, c.value), c.expected);
}

TEST(PullBack, DragsWaitForAHeightAndFadeTheBarrier) {
    Outcome outcome;
    int closes = 0;
    auto window = makeWindow();
    auto* child = new QWidget;
    auto* sheet = new PullBackWidget(child, [&](QWidget* ctx) {
        ++closes;
        DialogMixin::closeDialogIf(ctx);
    });
    // Before layout the child has no height: a drag changes nothing and divides by nothing.
    sheet->handleDragUpdate(40);
    EXPECT_EQ(sheet->value(), 0.0);
    EXPECT_FALSE(std::isnan(sheet->value()));

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // The stretch pushes the sheet to the bottom of the page, and the minimum height of 200 makes
    // sure the child has a height to drag once it is laid out.
    layout->addStretch(1);
    child->setMinimumHeight(200);
    layout->addWidget(sheet);
    DialogPageRoute* route = show(window.get(), page, outcome);
    ASSERT_GT(child->height(), 0);
    const double h = child->height();
    sheet->handleDragUpdate(h / 2);
    // Half the height dragged leaves half the barrier: 138 * 0.5 = 69.
    EXPECT_EQ(route->barrierColor().alpha(), int(std::lround(138 * 0.5)));
    // From half way down, a full height upwards would end at half a height above the rest
    // position. The barrier only returns to its original colour and gets no darker than that.
    sheet->handleDragUpdate(-h);
    EXPECT_EQ(route->barrierColor(), DialogPageRoute::originBarrierColor());
    sheet->handleDragUpdate(h);
    // The sheet was last dragged down by its whole height, well past the closing mark, so the
    // release is taken even without speed and the close callback runs once.
    EXPECT_TRUE(sheet->handleDragEnd(0));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(outcome.calls, 1);
}

TEST(NormalDialog, TitleAloneKeepsItsBottomPadding) {
    IosNormalDialog alone({"Tip", std::nullopt, "cancel", "Confirm"});
    // The dialog is never shown, so polishing, which otherwise happens before the first show, is
    // asked for by hand before the margins are read.
    alone.ensurePolished();
    auto labels = alone.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->contentsMargins().bottom(), 12);
    IosNormalDialog withMessage({"Tip", QString("text"), "cancel", "Confirm"});
    withMessage.ensurePolished();
    EXPECT_EQ(withMessage.findChildren<QLabel*>().first()->contentsMargins().bottom(), 0);
}

// The keyboard stays with the dialog on top while it shows, and is given back when it closes: to
// the window's focus home when one shows, else to the widget that had it before, and inside a
// dialog below to the field that had it there.
TEST(Dialogs, KeepTheKeyboardWhileTheyShowAndGiveItBack) {
    enum class Home { none, shown, hidden };
    struct Case {
        const char* name;
        Home home;
    };
    const Case cases[] = {
        {"no home", Home::none}, {"home shown", Home::shown}, {"home hidden", Home::hidden}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = makeWindow();
        window->activateWindow();
        // Qt gives the keyboard focus only inside the active window, so every focus check below
        // depends on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), kx::kWaitLimitMs));
        auto* column = new QVBoxLayout(window.get());
        auto* behind = new QLineEdit(window.get());
        auto* home = new QWidget(window.get());
        column->addWidget(behind);
        column->addWidget(home);
        behind->show();
        home->setVisible(c.home != Home::hidden);
        if (c.home != Home::none) DialogHost::setFocusHome(home);
        behind->setFocus();

        auto* view = new QWidget;
        auto* fields = new QVBoxLayout(view);
        auto* first = new QLineEdit;
        auto* second = new QLineEdit;
        fields->addWidget(first);
        fields->addWidget(second);
        Outcome outcome;
        DialogPageRoute* route = show(window.get(), view, outcome);
        first->setFocus();
        // Four steps each way go round the two fields twice, so the wrap at both ends is covered.
        // Each key goes to whichever widget has the focus at that moment, as a user's key would; a
        // step out to the line edit behind would fail.
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            for (int i = 0; i < 4; ++i) {
                QTest::keyClick(window->focusWidget(), key);
                QWidget* focus = window->focusWidget();
                ASSERT_TRUE(focus == first || focus == second) << "step " << i;
            }
        }
        // Focus handed to the screen behind by its own code is taken back.
        behind->setFocus();
        EXPECT_TRUE(route->isAncestorOf(window->focusWidget()));

        // A dialog over the dialog gives the keys back to the field below it.
        second->setFocus();
        Outcome upper;
        show(window.get(), question(), upper);
        EXPECT_FALSE(route->isAncestorOf(window->focusWidget()));
        QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(upper.calls, 1);
        EXPECT_EQ(window->focusWidget(), second);

        QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(outcome.calls, 1);
        // A hidden home cannot take the keyboard, so that case ends like the one without a home,
        // at the line edit that had the focus before the dialog.
        EXPECT_EQ(window->focusWidget(), c.home == Home::shown ? home : behind);
    }
}

}  // namespace
}  // namespace kx

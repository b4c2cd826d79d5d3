/*
 * Opens the alert dialogs on a test window, answers them through their child widgets as a user
 * would, and compares what reaches the callback. A dialog comes back as a route, and its opening
 * transition is finished by hand before the test goes on, so no check depends on animation time.
 * Completing the route closes it, which the answer tests verify through isCompleted(). The width
 * rule is a plain function and is tested without a window, while the last test keeps pictures of
 * the dialogs in two languages.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "design/controls/canvas_number_input_widget.h"
#include "design/dialogs/device_disconnect_dialog.h"
#include "design/dialogs/input_object_size_dialog.h"
#include "design/dialogs/too_large_warn_dialog.h"
#include "design/engrave/tests/engrave_test_support.h"
#include "design/tests/engrave_layer_screens.h"

namespace kx {
namespace {

class ExceptionDialogsTest : public test::EngraveStoreTest {
protected:
    void SetUp() override {
        test::EngraveStoreTest::SetUp();
        window = test::designWindow();
    }
    void TearDown() override {
        // The window goes first, so its widgets are gone while what the base fixture set up still
        // stands.
        window.reset();
        test::EngraveStoreTest::TearDown();
    }
    bool anyOpen() const { return DialogHost::of(window.get())->hasOpenDialog(); }

    std::unique_ptr<QWidget> window;
    // The size dialog gets its address. TearDown resets the window that shows the dialog before
    // this member is destroyed.
    CanvasDelegate delegate;
};

TEST(ExceptionDialogsWidth, AlertsTakeTwentyEightPercentOfTheScreenButNeverUnder500) {
    // 1920 * 0.28 = 537.6 lies above the floor and is kept; 1280 * 0.28 = 358.4 lies below it, so
    // 500 is answered.
    EXPECT_DOUBLE_EQ(ExceptionDialogs::alertContentWidth(1920), 537.6);
    EXPECT_DOUBLE_EQ(ExceptionDialogs::alertContentWidth(1280), 500);
}

TEST_F(ExceptionDialogsTest, ObjectSizeAnswersTheLastAcceptedWholeMillimetres) {
    struct Case {
        const char* name;
        std::vector<const char*> typed;
        int answer;
    };
    // Fractions are cut, not rounded: 35.8 answers 35. A refused 300 leaves the 120 accepted
    // before it, and with no entry at all the answer is 10.
    const Case cases[] = {
        {"nothing typed", {}, 10},
        {"a fraction", {"35.8"}, 35},
        {"too large is refused and the earlier value stays", {"120", "300"}, 120},
    };
    for (const Case& c : cases) {
        // Starts empty for each case, so a callback that is not run fails the comparison instead
        // of passing on an old value.
        std::optional<int> answer;
        DialogPageRoute* route = InputObjectSizeDialog::show(
            window.get(), &delegate, [&](int size) { answer = size; }, QStringLiteral("Confirm"));
        route->finishTransition();
        auto* input = route->findChild<CanvasNumberInputWidget*>(QStringLiteral("objectSize"));
        ASSERT_TRUE(input) << c.name;
        auto* edit = qobject_cast<QLineEdit*>(input->editor());
        for (const char* text : c.typed) {
            edit->setFocus();
            // Typing replaces the selected text; without the selection 300 would be added to the
            // 120 already there.
            edit->selectAll();
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        // The dialog must refuse to be popped, so it cannot be left without an answer this way;
        // the button below closes it.
        EXPECT_FALSE(route->maybePop()) << c.name;
        route->findChild<QPushButton*>(QStringLiteral("alertButton"))->click();
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_TRUE(route->isCompleted()) << c.name;
    }
}

TEST_F(ExceptionDialogsTest, TooLargeAnswersWhichSizeTheUserChose) {
    // Both buttons close the dialog, and just the flag tells them apart: true for zoomDisplay,
    // false for originalSize.
    for (const auto& [button, expected] :
         {std::pair{"zoomDisplay", true}, std::pair{"originalSize", false}}) {
        std::optional<bool> answer;
        DialogPageRoute* route = TooLargeWarnDialog::show(window.get(), [&](bool scale) { answer = scale; });
        route->finishTransition();
        route->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        EXPECT_EQ(answer, expected) << button;
        EXPECT_TRUE(route->isCompleted()) << button;
    }
}

TEST_F(ExceptionDialogsTest, ScreensInBothLanguages) {
    for (const char* language : {"zh_CN", "en_US"}) {
        test::useLanguage(language);
        // The first two characters, zh or en, keep the picture names of the two languages apart.
        const QString lang = QString::fromLatin1(language).left(2);
        DialogPageRoute* route =
            DeviceDisconnectDialog::show(window.get(), nullptr, TQModule::exitEngrave(), {});
        route->finishTransition();
        test::keepShot(window.get(), QStringLiteral("exception_disconnect_") + lang);
        route->complete();
        // The closing transition is finished too, so the old dialog cannot show in the next
        // picture.
        route->finishTransition();
        route = InputObjectSizeDialog::show(window.get(), &delegate, {}, TQModule::confirm());
        route->finishTransition();
        test::keepShot(window.get(), QStringLiteral("exception_object_size_") + lang);
        route->complete();
        route->finishTransition();
        route = TooLargeWarnDialog::show(window.get(), {});
        route->finishTransition();
        test::keepShot(window.get(), QStringLiteral("exception_too_large_") + lang);
        route->complete();
        route->finishTransition();
    }
    // The language would otherwise carry over into the tests that run after this one.
    test::useLanguage("zh_CN");
}

}  // namespace
}  // namespace kx

/*
 * Checks the number field in two layers and then the icon button. The hint and the bounds check
 * are plain functions and are tested with tables of input and outcome. The widget tests type into
 * a real field and record what it applies, which shows that refused or untouched input never
 * reaches the callback. They also cover the field's hold on the canvas keyboard while it has the
 * focus.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "canvas/core/canvas_delegate.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/controls/canvas_number_input_widget.h"
#include "foundation/config/overlays.h"
#include "test_support/test_app.h"
#include "test_support/wait_until.h"

using namespace kx;

// A missing bound leaves its side of the tilde blank, so a minimum of 0.5 alone reads "[0.5~]".
// Only when both are missing does the given tip appear.
TEST(CanvasNumberInput, HintNamesTheBoundsThatAreGiven) {
    struct Case {
        std::optional<double> min, max;
        const char* expected;
    } cases[] = {
        {1, 100, "[1~100]"},           {0.5, std::nullopt, "[0.5~]"},
        {std::nullopt, 360, "[~360]"}, {std::nullopt, std::nullopt, "tip"},
        {-10, 10, "[-10~10]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberInputHint(c.min, c.max, "tip"), QString(c.expected)) << c.expected;
}

// The bounds are 1 to 100 and both ends are accepted. Empty input is a kind of its own, apart from
// refused. Text that is no complete number is refused, and so is ".5", which lacks its leading
// digit.
TEST(CanvasNumberInput, SubmittedTextIsCheckedAgainstTheBounds) {
    using K = NumberInputCheck::Kind;
    struct Case {
        const char* text;
        K kind;
        double value;
    } cases[] = {
        {"", K::empty, 0},         {"150", K::refused, 0},   {"-5", K::refused, 0},
        {"100", K::accepted, 100}, {"1", K::accepted, 1},    {"2.5", K::accepted, 2.5},
        {"-", K::refused, 0},      {"1.2.3", K::refused, 0}, {".5", K::refused, 0},
    };
    for (const auto& c : cases) {
        const auto result = checkNumberInput(c.text, 1, 100);
        EXPECT_EQ(result.kind, c.kind) << c.text;
        // The value means something only for accepted input; the zeros in the other rows are
        // fillers.
        if (c.kind == K::accepted) {
            EXPECT_DOUBLE_EQ(result.value, c.value) << c.text;
        }
    }
}

// The last argument asks for a number above zero without naming a minimum, so "0", "-0" and "-5"
// are refused and "0.01" passes.
TEST(CanvasNumberInput, ASizeRefusesZeroAndLessWithoutABoundInItsHint) {
    using K = NumberInputCheck::Kind;
    const struct {
        const char* text;
        K kind;
    } cases[] = {{"-5", K::refused}, {"0", K::refused}, {"-0", K::refused}, {"0.01", K::accepted}};
    for (const auto& c : cases)
        EXPECT_EQ(checkNumberInput(c.text, std::nullopt, std::nullopt, true).kind, c.kind) << c.text;
    // Without that argument and without bounds, a negative number is accepted.
    EXPECT_EQ(checkNumberInput("-5", std::nullopt, std::nullopt).kind, K::accepted);
}

class CanvasNumberInputWidgetTest : public testing::Test {
protected:
    void SetUp() override { kx::test::ensureApp(); }

    std::unique_ptr<CanvasNumberInputWidget> make(double value) {
        CanvasNumberInputWidget::Config config;
        config.canvasDelegate = &delegate;
        config.value = value;
        config.minValue = 1;
        config.maxValue = 100;
        config.label = new QLabel("W");
        // Records each value the field applies, so a test can tell a refused entry from an
        // accepted one. The callback holds this fixture, which outlives the widget.
        config.onChanged = [this](double v) { applied.push_back(v); };
        auto widget = std::make_unique<CanvasNumberInputWidget>(std::move(config));
        widget->show();
        return widget;
    }

    QLineEdit* line(CanvasNumberInputWidget& w) { return qobject_cast<QLineEdit*>(w.editor()); }

    CanvasDelegate delegate;
    std::vector<double> applied;
};

TEST_F(CanvasNumberInputWidgetTest, TypedLettersEnterNothingAndAnOutOfRangeNumberIsRefused) {
    auto widget = make(20);
    QLineEdit* edit = line(*widget);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    // The letters are dropped while typing and the digits stay, which makes 150. That is above the
    // maximum of 100, so Return applies nothing and brings back the 20 from before.
    QTest::keyClicks(edit, "1a5b0");
    EXPECT_EQ(widget->text(), "150");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(widget->text(), "20");

    edit->selectAll();
    QTest::keyClicks(edit, "42");
    QTest::keyClick(edit, Qt::Key_Return);
    // One entry in the list shows that the earlier refusal left nothing behind and that Return
    // applied 42 exactly once.
    EXPECT_EQ(applied, std::vector<double>{42});
}

TEST_F(CanvasNumberInputWidgetTest, FocusTurnsTheCanvasKeysOffAndAnUntouchedFieldAppliesNothing) {
    QWidget window;
    auto widget = make(12.5);
    widget->setParent(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 60);
    window.show();
    window.activateWindow();
    // Focus changes reach the fields only in an active window, so the test cannot go on before
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kx::kWaitLimitMs));
    // Puts the focus elsewhere first, so that the field gains it through a real change later.
    other->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(delegate.enableKeyboardEdit);
    widget->editor()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delegate.enableKeyboardEdit);
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.enableKeyboardEdit);
    // The field gained and lost the focus with its text unchanged, which must not count as an
    // entry.
    EXPECT_TRUE(applied.empty());
    widget.release();  // owned by the window now
}

TEST(CanvasIconWidget, ADisabledButtonIgnoresTaps) {
    kx::test::ensureApp();
    int taps = 0;
    std::unique_ptr<CanvasIconWidget> on(canvasIconButton("canvas_lock_point.svg", "Lock", [&] { ++taps; }));
    // Both buttons raise the same counter, so a tap that got through the disabled one would make
    // it 2.
    std::unique_ptr<CanvasIconWidget> off(canvasIconButton(
        "canvas_lock_point.svg", "Lock", [&] { ++taps; }, false));
    on->tap();
    off->tap();
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(off->isButtonEnabled());
    EXPECT_EQ(on->toolTip(), "Lock");
}

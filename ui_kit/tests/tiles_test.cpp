/*
 * Checks the kit's tiles, sliders, buttons, text inputs and tabs through simulated input, signals
 * and painted pixels. The slider tile and input tests swap the configuration under a live widget
 * and look at which value is kept and which callbacks still answer. Other tests check that
 * disabled controls ignore taps and are drawn in their own colours. The tab tests follow the page
 * on show, through the tab controller and through the lifecycle signals.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "test_support/wait_until.h"
#include "ui_kit/button/gradient_button.h"
#include "ui_kit/button/icon_state_widget.h"
#include "ui_kit/input/single_input_widget.h"
#include "ui_kit/tab/page_lifecycle.h"
#include "ui_kit/tab/tab_bar_mixin.h"
#include "ui_kit/tile/icon_text_tile.h"
#include "ui_kit/tile/r_slider.h"
#include "ui_kit/tile/slider_tile.h"
#include "ui_kit/tile/tile_mixin.h"
#include "ui_kit/view/state_decoration_widget.h"

namespace kx {
namespace {

SliderTile::Config sliderConfig(double value, double min, double max, bool reset = false) {
    SliderTile::Config c;
    c.value = value;
    c.minimum = min;
    c.maximum = max;
    c.reset = reset;
    return c;
}

TEST(SliderTile, KeepsTheUsersValueUntilResetOrOutOfRange) {
    struct Case {
        const char* name;
        SliderTile::Config next;
        double expected;
    };
    // The user dragged to 30 in [0, 100] from an owner's value of 10.
    const Case cases[] = {
        {"inside the new range the user's value stays", sliderConfig(10, 0, 50), 30},
        {"above a new maximum the owner's value returns", sliderConfig(10, 0, 20), 10},
        {"below a new minimum the owner's value returns", sliderConfig(40, 35, 90), 40},
        {"the reset flag takes the owner's value", sliderConfig(10, 0, 100, true), 10},
        {"an owner's value outside the range is clamped", sliderConfig(500, 0, 20), 20},
        {"an owner's value below the range is clamped", sliderConfig(-5, 0, 20, true), 0},
    };
    for (const Case& c : cases) {
        SliderTile tile(sliderConfig(10, 0, 100));
        tile.slider()->setValue(30);
        // Emitted by hand so that the tile hears of 30 as it would from a drag; the assertion
        // below guards this starting point.
        emit tile.slider()->valueChanged(30);
        ASSERT_EQ(tile.currentValue(), 30);
        // Without the reset flag the held 30 is tested against the new range: it fits [0, 50] and
        // stays, but not [0, 20], so the owner's 10 comes in. The owner's value is clamped too,
        // which turns 500 into 20 and, with reset, -5 into 0.
        tile.setConfig(c.next);
        EXPECT_DOUBLE_EQ(tile.currentValue(), c.expected) << c.name;
        EXPECT_DOUBLE_EQ(tile.slider()->value(), c.expected) << c.name;
    }
}

TEST(SliderTile, KeepsUnroundedValuesAndWritesThemWithItsDigits) {
    std::vector<double> ends;
    auto config = sliderConfig(0.25, 0, 1);
    // Digits affect the text only: 0.25 is written as 0.3 while the slider keeps 0.25.
    config.digits = 1;
    config.onChangeEnd = [&](double v) { ends.push_back(v); };
    SliderTile tile(config);
    tile.resize(220, 48);
    EXPECT_EQ(tile.valueText(), "0.3");
    EXPECT_DOUBLE_EQ(tile.slider()->value(), 0.25);
    tile.show();
    QTest::keyClick(tile.slider(), Qt::Key_Right);
    ASSERT_EQ(ends.size(), 1u);
    // The arrow key moves by 0.01, a hundredth of the range, from the exact 0.25. Starting from
    // the rounded 0.3 would give 0.31 instead.
    EXPECT_DOUBLE_EQ(ends[0], 0.26);
    EXPECT_DOUBLE_EQ(tile.currentValue(), 0.26);
}

TEST(RSlider, EverySettledChangeEndsWithChangeEnd) {
    RSlider slider;
    slider.setRange(0, 100);
    slider.setValue(50);
    slider.resize(220, 48);
    slider.show();
    QSignalSpy moves(&slider, &RSlider::valueChanged);
    QSignalSpy ends(&slider, &RSlider::changeEnd);

    QTest::keyClick(&slider, Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(ends.last().at(0).toDouble(), 60);
    // An angle delta of -120 is one wheel notch down and takes one unit off, from 60 to 59.
    QWheelEvent wheel(QPointF(100, 30), slider.mapToGlobal(QPointF(100, 30)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&slider, &wheel);
    EXPECT_DOUBLE_EQ(ends.last().at(0).toDouble(), 59);
    // A click on the track far from the thumb jumps there and settles.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(10, 30));
    EXPECT_DOUBLE_EQ(ends.last().at(0).toDouble(), 0);
    EXPECT_EQ(ends.size(), 3);
    EXPECT_EQ(moves.size(), 3);
    // A drag reports every move and ends once.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(60, 30));
    QTest::mouseMove(&slider, QPoint(120, 30));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(120, 30));
    EXPECT_EQ(ends.size(), 4);
    // The track is 200 wide, so x 120 gives (120 - 10) / 200 * 100 = 55. The press at x 60 adds no
    // changeEnd of its own, which keeps the count at 4.
    EXPECT_NEAR(ends.last().at(0).toDouble(), 55, 0.5) << "track runs from x 10 to 210";
    // Keys at the end of the range change nothing but still settle.
    slider.setValue(100);
    QTest::keyClick(&slider, Qt::Key_End);
    // The previous end carried about 55, so reading 100 shows that the key sent a new one although
    // the value stayed put.
    EXPECT_DOUBLE_EQ(ends.last().at(0).toDouble(), 100);
}

TEST(SingleInputWidget, ClearButtonOnlyWhileFocusedAndNotEmpty) {
    QStringList changes;
    auto config = std::make_shared<TextFieldConfig>(
        QString(), TextFieldConfig::Options{.controller = {},
                                            .focusNode = {},
                                            .hintText = QStringLiteral("hint"),
                                            .onChanged = [&](const QString& t) { changes << t; },
                                            .onSubmitted = {}});
    QWidget window;
    auto* field = new SingleInputWidget(config, {}, &window);
    window.show();
    window.activateWindow();
    // Keyboard focus only takes effect in an active window, so the test waits for that before it
    // asks for focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kx::kWaitLimitMs));
    EXPECT_FALSE(field->isClearButtonShown());

    config->focusNode->requestFocus();
    EXPECT_FALSE(field->isClearButtonShown()) << "focused but empty";
    QTest::keyClicks(field->editor(), "ab");
    EXPECT_TRUE(field->isClearButtonShown());
    EXPECT_EQ(config->text(), "ab");
    EXPECT_EQ(field->currentBorder().color, QColor(0xFF785900u));

    config->focusNode->unfocus();
    EXPECT_FALSE(field->isClearButtonShown()) << "not empty but unfocused";
    EXPECT_EQ(field->currentBorder().color, QColor(0xFF7F7667u));

    config->focusNode->requestFocus();
    ASSERT_TRUE(field->isClearButtonShown());
    // Clearing counts as an edit: it empties the text, hides the button and reports an empty
    // string as the third change.
    field->clearButton()->click();
    EXPECT_EQ(config->text(), "");
    EXPECT_FALSE(field->isClearButtonShown());
    EXPECT_EQ(changes, (QStringList{"a", "ab", ""}));
}

TEST(SingleInputWidget, ValueUpdateHookActsAsTypedAndFollowsTheShownConfig) {
    QStringList first, second;
    auto a = std::make_shared<TextFieldConfig>(
        QString(), TextFieldConfig::Options{{}, {}, {}, [&](const QString& t) { first << t; }, {}});
    auto b = std::make_shared<TextFieldConfig>(
        QStringLiteral("x"),
        TextFieldConfig::Options{{}, {}, {}, [&](const QString& t) { second << t; }, {}});
    SingleInputOptions options;
    options.inputFormatters = {[](const QString&, const QString& v) { return v.toUpper(); }};
    {
        SingleInputWidget field(a, options);
        // The field on show answers updateValue: the formatter makes "SET" of "set", and onChanged
        // hears the formatted text.
        a->updateValue(QStringLiteral("set"));
        EXPECT_EQ(first, QStringList{"SET"}) << "formatters and onChanged run as for typing";
        EXPECT_EQ(a->text(), "SET");

        // Showing b must detach the field from a; otherwise a later update of a could still reach
        // this field.
        field.setConfig(b);
        a->updateValue(QStringLiteral("ignored"));
        EXPECT_EQ(first.size(), 1) << "the old configuration is no longer shown";
        // Still lower case: the formatters run on edits, not on the text that a configuration
        // brings with it.
        EXPECT_EQ(static_cast<QLineEdit*>(field.editor())->text(), "x");
        b->updateValue(QStringLiteral("y"));
        EXPECT_EQ(second, QStringList{"Y"});
    }
    // The shared_ptr keeps b alive after the field is gone, so this call must not reach the
    // destroyed widget.
    b->updateValue(QStringLiteral("gone"));
    EXPECT_EQ(second.size(), 1) << "a disposed field leaves the hook empty";
}

TEST(SingleInputWidget, KeyboardTypeFollowsTheLineCount) {
    auto config = std::make_shared<TextFieldConfig>();
    SingleInputOptions multi;
    multi.maxLines = 3;
    SingleInputOptions number;
    number.keyboardType = TextInputType::number;
    EXPECT_EQ(SingleInputWidget(config).keyboardType(), TextInputType::text);
    // No keyboard type is set here, so the three lines decide it. The number type in the next case
    // is kept, as the line count there is the default.
    EXPECT_EQ(SingleInputWidget(config, multi).keyboardType(), TextInputType::multiline);
    EXPECT_EQ(SingleInputWidget(config, number).keyboardType(), TextInputType::number);
    EXPECT_EQ(toString(InputBorderType::outline), "InputBorderType.outline");
}

TEST(Buttons, DisabledButtonsIgnoreTaps) {
    int taps = 0;
    GradientButton off({.enabled = false,
                        .textColor = {},
                        .padding = {},
                        .text = "Go",
                        .onTap = [&] { ++taps; },
                        .minWidth = 0,
                        .minHeight = 0,
                        .decoration = {}});
    GradientButton on({.enabled = {},
                       .textColor = {},
                       .padding = {},
                       .text = "Go",
                       .onTap = [&] { ++taps; },
                       .minWidth = 80,
                       .minHeight = 36,
                       .decoration = {}});
    // The buttons are never shown, so no layout sizes them; mouseClick aims at the centre of the
    // size set here.
    off.resize(off.sizeHint());
    on.resize(on.sizeHint());
    QTest::mouseClick(&off, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(off.labelColor(), QColor(0, 0, 0, 97));
    QTest::mouseClick(&on, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(on.labelColor(), QColor(Qt::white));
    EXPECT_GE(on.sizeHint().width(), 80);

    IconStateWidget::Config disabled;
    disabled.icon = new QLabel("i");
    disabled.enabled = false;
    disabled.tintColor = Qt::red;
    EXPECT_EQ(IconStateWidget(disabled).drawnColor(), QColor(0, 0, 0, 66));

    IconTextTile::Config row;
    row.text = QStringLiteral("font");
    row.tapEnabled = false;
    row.onTap = [&] { ++taps; };
    IconTextTile tile(row);
    tile.resize(200, 40);
    QTest::mouseClick(&tile, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST(TileMixin, DisabledSegmentIsGreyEvenWhenSelected) {
    auto* seg = qobject_cast<StateDecorationWidget*>(
        TileMixin::buildSegmentTextWidget(false, true, Qt::blue, TextStyle{Qt::white, 14}, "A"));
    ASSERT_NE(seg, nullptr);
    QImage img(seg->sizeHint(), QImage::Format_ARGB32);
    // White under the segment makes both checks work: an unpainted pixel would keep red at 255,
    // and a translucent grey over white keeps its channels equal.
    img.fill(Qt::white);
    seg->resize(seg->sizeHint());
    seg->render(&img);
    // Row 2 lies near the top edge, away from the letter in the middle.
    const QColor middle = img.pixelColor(img.width() / 2, 2);
    EXPECT_LT(middle.red(), 255);
    EXPECT_EQ(middle.red(), middle.blue()) << "grey, not the selected colour";
    delete seg;
    QLabel* plain = new QLabel("A");
    // The child itself comes back without a wrapper, so the one delete below is enough.
    EXPECT_EQ(TileMixin::buildSegmentTextWidget(false, Qt::blue, plain), plain)
        << "unselected: no background";
    delete plain;
    EXPECT_EQ(TileMixin::buildSegmentTextWidget(true, Qt::blue, nullptr), nullptr);
}

struct Tabs : TabBarMixin {};

TEST(TabBarMixin, ControllerLengthIsTheShorterListAndDrivesThePages) {
    Tabs tabs;
    tabs.tabItemList = {new QLabel("a"), new QLabel("b"), new QLabel("c")};
    tabs.tabPageList = {new QLabel("1"), new QLabel("2")};
    // Three labels and two pages give min(3, 2) = 2.
    EXPECT_EQ(tabs.tabController()->length(), 2);
    // Declared after tabs, so bar and view are destroyed before tabs, whose controller they
    // follow.
    std::unique_ptr<RTabBar> bar(tabs.buildTabBar());
    std::unique_ptr<QStackedWidget> view(tabs.buildTabBarView());
    EXPECT_EQ(view->count(), 2);
    tabs.tabController()->setIndex(1);
    EXPECT_EQ(view->currentIndex(), 1);
    tabs.tabController()->setIndex(2);
    EXPECT_EQ(view->currentIndex(), 1) << "no page behind the third label";
    delete tabs.tabItemList[2];
}

TEST(PageLifecycle, PagesHearWhenTheyAreShownAndHidden) {
    QStackedWidget stack;
    QWidget* pages[2] = {new QWidget, new QWidget};
    std::vector<std::pair<int, bool>> events;
    for (int i = 0; i < 2; ++i) {
        stack.addWidget(WidgetLifecycleEx::pageChildLifecycle(pages[i], i));
        // Connected before the stack is shown; a later connection would miss the first event of
        // page 0.
        QObject::connect(PageLifecycle::of(pages[i]), &PageLifecycle::visibilityChanged,
                         [&events, i](bool v) { events.emplace_back(i, v); });
    }
    WidgetLifecycleEx::pageLifecycle(&stack)->show();
    stack.setCurrentIndex(1);
    stack.hide();
    // Showing the stack reveals page 0, the switch hides it before page 1 appears, and hiding the
    // stack also hides the page on show.
    const std::vector<std::pair<int, bool>> expected{{0, true}, {0, false}, {1, true}, {1, false}};
    EXPECT_EQ(events, expected);
}

}  // namespace
}  // namespace kx

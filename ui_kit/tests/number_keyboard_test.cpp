/*
 * Tests number entry at three levels: the editor's rules without any widget, the keypad dialog
 * driven by clicks, and the slider tile that takes the keypad's result. The editor tests feed key
 * strings through type() and read back the entry or the outcome of done(). The dialog tests share
 * a fixture that collects what each closed keypad returns and counts the refusals. An invalid
 * QVariant stands for "closed without a number" at all three levels.
 */
#include <gtest/gtest.h>

#include <QLayout>
#include <QTest>

#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/keyboard/number_keyboard_dialog.h"
#include "ui_kit/keyboard/number_keyboard_editor.h"
#include "ui_kit/l10n/intl_core.h"
#include "ui_kit/tile/label_number_slider_tile.h"
#include "ui_kit/tile/r_slider.h"

namespace kx {
namespace {

using Cfg = NumberKeyboardEditor::Config;
using Done = NumberKeyboardEditor::Done;

// Takes the minimum before the maximum, while the struct lists them the other way round; naming
// the fields below keeps them from being swapped. An empty bound means no limit on that side, and
// each entry is limited to nine digits.
Cfg cfg(NumType type, std::optional<double> init = {}, std::optional<double> min = {},
        std::optional<double> max = {}, int digits = 2) {
    return {.initNumber = init,
            .maxValue = max,
            .minValue = min,
            .numType = type,
            .digits = digits,
            .maxLength = 9};
}

// Keys: digits, '.' point, '<' backspace, 's' sign, '*' a tap on the value row.
void type(NumberKeyboardEditor& e, const QString& keys) {
    // One character is one action, in order: "s07" presses the sign, then 0, then 7. The star
    // isn't a key but toggles the selection, so "*3" on an initial 12 first deselects it and then
    // appends, giving 123.
    for (const QChar k : keys) {
        if (k == '.')
            e.input(".", NumberKeyboardType::decimal);
        else if (k == '<')
            e.input("", NumberKeyboardType::backspace);
        else if (k == 's')
            e.input("±", NumberKeyboardType::sign);
        else if (k == '*')
            e.toggleSelectAll();
        else
            e.input(QString(k), NumberKeyboardType::number);
    }
}

TEST(NumberKeyboardEditor, KeySequences) {
    struct Case {
        const char* name;
        Cfg config;
        const char* keys;
        const char* entry;
    };
    // An initial value starts out selected, so the first key replaces it: 12 and "5" give 5, not
    // 125. In "1.239<" the 9 is dropped because two decimals are the limit, and the backspace then
    // turns 1.23 into 1.2. The length limit counts digits: after nine a tenth is ignored, but the
    // point is still accepted.
    const Case cases[] = {
        {"the first key replaces the initial value", cfg(NumType::i, 12), "5", "5"},
        {"then keys append", cfg(NumType::i, 12), "55", "55"},
        {"a zero entry is replaced by a digit", cfg(NumType::i), "07", "7"},
        {"a zero entry and the point give 0.", cfg(NumType::d), "0.", "0."},
        {"decimals stop at digits", cfg(NumType::d), "1.234", "1.23"},
        {"backspace still works after the digits limit", cfg(NumType::d), "1.239<", "1.2"},
        {"0.0 stays, so 0.05 can be typed", cfg(NumType::d), "0.05", "0.05"},
        {"a typed -0 keeps its sign before the point", cfg(NumType::d), "s0.5", "-0.5"},
        {"a typed -0 keeps its sign before a digit", cfg(NumType::d), "s07", "-7"},
        {"the sign toggles", cfg(NumType::i, 12), "*s", "-12"},
        {"the sign toggles back", cfg(NumType::i, 12), "*ss", "12"},
        {"sign on a selected entry starts a negative", cfg(NumType::i, 12), "s", "-"},
        {"a tenth digit is not appended", cfg(NumType::d),
         "123456789"
         "0",
         "123456789"},
        {"the point passes the length limit", cfg(NumType::d), "123456789.", "123456789."},
        {"no point for whole numbers", cfg(NumType::i), "1.2", "12"},
        {"a second point is ignored", cfg(NumType::d), "1.2.", "1.2"},
        {"backspace on a selected entry empties it", cfg(NumType::d, 3.5), "<", ""},
        {"the value row toggles the selection off", cfg(NumType::i, 12), "*3", "123"},
        {"decimal initial value keeps its decimals", cfg(NumType::d, 2.5), "", "2.5"},
    };
    for (const Case& c : cases) {
        // A new editor per case, because the selection and the entry carry over from key to key.
        NumberKeyboardEditor e(c.config);
        type(e, c.keys);
        EXPECT_EQ(e.numberValue(), c.entry) << c.name;
    }
}

TEST(NumberKeyboardEditor, DoneResults) {
    struct Case {
        const char* name;
        Cfg config;
        const char* keys;
        Done done;
        QVariant value;
    };
    // The bounds belong to the range: with 1 to 100, 100 is accepted and 150 refused. A lone minus
    // is no number and is refused, whereas an empty entry closes without a value. Whole numbers
    // come back as qint64 and decimals as double. In the second empty case the backspace clears
    // the selected 4 in one go.
    const Case cases[] = {
        {"a lone minus is refused", cfg(NumType::i), "s", Done::refused, {}},
        {"an empty entry closes empty (i)", cfg(NumType::i), "", Done::closeEmpty, {}},
        {"an empty entry closes empty (d)", cfg(NumType::d, 4), "<", Done::closeEmpty, {}},
        {"above the range is refused", cfg(NumType::i, {}, 1, 100), "150", Done::refused, {}},
        {"the upper bound is inside", cfg(NumType::i, {}, 1, 100), "100", Done::closeWithValue, qint64(100)},
        {"below the range is refused", cfg(NumType::d, {}, 0.5, 2), "0.4", Done::refused, {}},
        {"a decimal closes as a double", cfg(NumType::d), "0.05", Done::closeWithValue, 0.05},
        {"a negative whole number", cfg(NumType::i), "s42", Done::closeWithValue, qint64(-42)},
        {"an untouched initial value", cfg(NumType::d, 7.25), "", Done::closeWithValue, 7.25},
    };
    for (const Case& c : cases) {
        NumberKeyboardEditor e(c.config);
        type(e, c.keys);
        const auto r = e.done();
        EXPECT_EQ(r.done, c.done) << c.name;
        EXPECT_EQ(r.value, c.value) << c.name;
        // After a refusal the whole entry is selected, so the user can type a new number without
        // deleting the old one.
        if (c.done == Done::refused) {
            EXPECT_TRUE(e.isSelectAll()) << c.name << ": the next key replaces it";
        }
    }
}

TEST(NumberKeyboardEditor, RangeTextsAndKeys) {
    struct Case {
        Cfg config;
        std::optional<QString> range;
        bool decimal, negative, packUp, wideZero;
    };
    // A missing bound leaves its side of the text blank, and no bounds at all give no text. The
    // sign is offered if the minimum is below zero or absent; a minimum of 0 rules it out. The
    // keys in the zero row depend on each other: with both point and sign there is no pack-up key,
    // with one of them pack-up appears, and with neither the zero is also wide.
    const Case cases[] = {
        {cfg(NumType::i, {}, 1, 100), "[1~100]", false, false, true, true},
        {cfg(NumType::i, {}, {}, 100), "[~100]", false, true, true, false},
        {cfg(NumType::d, {}, 0.5, {}), "[0.5~]", true, false, true, false},
        {cfg(NumType::d, {}, -2.5, 2.25), "[-2.5~2.25]", true, true, false, false},
        {cfg(NumType::d), std::nullopt, true, true, false, false},
        {cfg(NumType::i, {}, 0, 10), "[0~10]", false, false, true, true},
    };
    for (const Case& c : cases) {
        NumberKeyboardEditor e(c.config);
        EXPECT_EQ(e.rangeText(), c.range);
        EXPECT_EQ(e.isSupportDecimal(), c.decimal) << c.range.value_or("none").toStdString();
        EXPECT_EQ(e.isSupportNegative(), c.negative) << c.range.value_or("none").toStdString();
        EXPECT_EQ(e.isShowPackUp(), c.packUp) << c.range.value_or("none").toStdString();
        EXPECT_EQ(e.isWideZero(), c.wideZero) << c.range.value_or("none").toStdString();
    }
}

// Opens keypads over a real window and records their results. The refusal feedback is a hook
// shared by the whole program, so the fixture swaps in a counter and has to put a beep back
// afterwards.
class KeypadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(420, 700);
        window.show();
        NumberKeyboardDialog::refusedFeedback() = [this] { ++feedbacks; };
    }
    void TearDown() override {
        // The counter captures this fixture, so it must be replaced before the fixture is
        // destroyed; a later refusal would otherwise call into a dead object.
        NumberKeyboardDialog::refusedFeedback() = [] { QApplication::beep(); };
    }

    // Ends the opening transition before returning, so that clicks meet a keypad at rest. The
    // result is null if the route's page is not a NumberKeyboardDialog.
    NumberKeyboardDialog* open(NumberKeyboardEditor::Config c) {
        route = NumberKeyboardDialog::show(&window, {.editor = c, .hintText = {}, .enablePop = true},
                                           [this](const QVariant& v) { results << v; });
        route->finishTransition();
        return qobject_cast<NumberKeyboardDialog*>(route->page());
    }

    QWidget window;
    // A QPointer turns null by itself if the route is deleted, for instance after the keypad has
    // closed.
    QPointer<DialogPageRoute> route;
    // Gets one entry per callback, so its size also shows that a keypad reported once and not
    // twice.
    QVariantList results;
    int feedbacks = 0;
};

TEST_F(KeypadFixture, RefusedDoneStaysOpenWithFeedbackThenClosesWithTheNumber) {
    auto* pad = open(cfg(NumType::i, 50, 1, 100));
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->rangeLabelText(), IntlCore::validRange() + "[1~100]");
    // A whole number with a minimum of 1 needs neither point nor sign, so those keys don't exist,
    // rather than being merely disabled.
    EXPECT_EQ(pad->key("."), nullptr);
    EXPECT_EQ(pad->key("±"), nullptr);
    ASSERT_NE(pad->key("packUp"), nullptr);
    // The initial 50 is selected and the first click replaces it, so the entry goes 1, 15, 150.
    QTest::mouseClick(pad->key("1"), Qt::LeftButton);
    QTest::mouseClick(pad->key("5"), Qt::LeftButton);
    QTest::mouseClick(pad->key("0"), Qt::LeftButton);
    EXPECT_EQ(pad->entryText(), "150");
    // 150 is above 100: the keypad gives feedback, reports nothing and stays open with the entry
    // selected.
    QTest::mouseClick(pad->key("done"), Qt::LeftButton);
    EXPECT_EQ(feedbacks, 1);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(pad->editor().isSelectAll());
    // Replaces the selected 150. Were it appended, the entry would be 1509 and refused again.
    pad->press("9", NumberKeyboardType::number);
    pad->pressDone();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0], QVariant(qint64(9)));
}

TEST_F(KeypadFixture, PackUpClosesWithNothing) {
    auto* pad = open(cfg(NumType::d, {}, 0, 10));
    pad->press("3", NumberKeyboardType::number);
    // The typed 3 is thrown away: the callback still runs once, but with an invalid value.
    QTest::mouseClick(pad->key("packUp"), Qt::LeftButton);
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].isValid());
}

TEST_F(KeypadFixture, WideZeroSpansTwoColumns) {
    auto* pad = open(cfg(NumType::i, {}, 0, 10));
    // An odd width may not divide evenly between the columns, so the check below uses the real
    // edges of the keys.
    window.resize(421, 700);
    QApplication::processEvents();
    pad->layout()->activate();
    // The keys sit in a layout of their own inside the dialog's, so both are brought up to date
    // before any geometry is read.
    pad->key("0")->parentWidget()->layout()->activate();
    const int one = pad->key("1")->width();
    // right() is the last pixel inside a key, hence the + 1. With keys 100 wide and a gap of 5,
    // key 2 ends at 204, and 204 - 0 + 1 = 205 is the width the zero must have.
    EXPECT_EQ(pad->key("0")->width(), pad->key("2")->geometry().right() - pad->key("1")->x() + 1);
    // Strictly more than two keys, because the gap between the columns is covered as well.
    EXPECT_GT(pad->key("0")->width(), 2 * one);
    // The done key starts level with the row of the 4.
    EXPECT_EQ(pad->key("done")->geometry().top(), pad->key("4")->geometry().top());
    EXPECT_GE(pad->key("done")->height(), 132);
}

TEST(LabelNumberSliderTile, UsesItsOwnRangeAndRoundsWholeNumbersAtDragEnd) {
    std::vector<double> reported;
    LabelNumberSliderTile tile({.label = "Width",
                                .value = 150,
                                .minValue = 10,
                                .maxValue = 400,
                                .numType = NumType::i,
                                .onValueChanged = [&](double v) { reported.push_back(v); }});
    EXPECT_EQ(tile.slider()->minimum(), 10);
    EXPECT_EQ(tile.slider()->maximum(), 400);
    EXPECT_EQ(tile.slider()->value(), 150) << "not cut to a fixed 100";
    EXPECT_EQ(tile.numberText(), "150");
    // Emitted by hand to stand for a drag in progress: the number shown is rounded to 201, but the
    // owner isn't told yet.
    emit tile.slider()->valueChanged(200.6);
    EXPECT_EQ(tile.numberText(), "201");
    emit tile.slider()->changeEnd(200.6);
    // The single report comes from the end of the drag, so the intermediate value wasn't passed
    // on. The owner gets the rounded 201, not 200.6.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], 201);
    tile.applyKeyboardResult(QVariant());
    EXPECT_EQ(reported.size(), 1u) << "a keypad closed without a number changes nothing";
    // The same type the keypad returns for whole numbers. It moves the slider and is reported like
    // the end of a drag.
    tile.applyKeyboardResult(qint64(42));
    EXPECT_EQ(reported.back(), 42);
    EXPECT_EQ(tile.slider()->value(), 42);
    // Range and value change together. The tile drops the 42 it got from the keypad and shows the
    // 7 from the new configuration.
    tile.setConfig({.label = "Width",
                    .value = 7,
                    .minValue = 1,
                    .maxValue = 50,
                    .numType = NumType::i,
                    .onValueChanged = {}});
    EXPECT_EQ(tile.currentValue(), 7) << "the owner's value wins";
}

}  // namespace
}  // namespace kx

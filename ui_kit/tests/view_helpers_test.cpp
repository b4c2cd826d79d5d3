/*
 * Checks the widget helpers: how lists of views become columns, rows and scroll areas with gaps
 * between them, how text options settle into one style, and how the small builders behave on zero,
 * plain or missing input. Widgets are built directly and their size, layout, font and palette are
 * read back. Some labels pass from one check to the next, so the order of steps and the deletes
 * matter. The screen and locale sources are shared by the whole process, so the test that replaces
 * them also clears them.
 */
#include "ui_kit/widget_ex/view_helpers.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QScrollArea>

namespace kx {
namespace {

TEST(WidgetListEx, GapRules) {
    EXPECT_EQ(WidgetListEx::column({nullptr, nullptr}), nullptr);
    EXPECT_EQ(WidgetListEx::row({}), nullptr);

    auto* a = new QLabel("a");
    auto* b = new QLabel("b");
    // The null entry is dropped before gaps are placed, so two views get one gap between them: a,
    // gap, b makes 3.
    const QList<QWidget*> gapped = WidgetListEx::filterAndFillGap({a, nullptr, b}, 8);
    ASSERT_EQ(gapped.size(), 3);
    auto* gap = qobject_cast<Empty*>(gapped[1]);
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->size(), QSize(8, 8));

    // A gap view wins over a gap.
    int made = 0;
    // The builder runs once for each gap, as a widget can sit in only one place of a layout. Three
    // views have two gaps, hence 3 + 2 = 5 items and two calls.
    const auto bar = [&]() -> QWidget* {
        ++made;
        return new QLabel("|");
    };
    auto* c = new QLabel("c");
    QWidget* row = WidgetListEx::row({a, b, c}, 8, bar);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->layout()->count(), 5);
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(qobject_cast<Empty*>(row->layout()->itemAt(1)->widget()));

    // One view, or no gap at all, adds nothing.
    auto* d = new QLabel("d");
    // These calls only build lists and never parent d, which is why d can appear twice and needs
    // its own delete below.
    EXPECT_EQ(WidgetListEx::filterAndFillGap({d}, 8).size(), 1);
    EXPECT_EQ(WidgetListEx::filterAndFillGap({d, nullptr, d}, 0).size(), 2);
    // The row's layout made a, b and c children of the row, so this frees them too.
    delete row;
    delete d;

    QScrollArea* scroll = WidgetListEx::scroll({new QLabel("x"), new QLabel("y")});
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    delete scroll;
}

TEST(ObjectEx, TextStyleRules) {
    const TextStyle base{QColor(Qt::red), 20};
    const auto opts = [](std::optional<TextStyle> style, std::optional<double> size,
                         std::optional<QColor> color) {
        ObjectEx::TextOptions o;
        o.style = style;
        o.fontSize = size;
        o.textColor = color;
        return o;
    };
    struct Case {
        const char* name;
        ObjectEx::TextOptions options;
        std::optional<TextStyle> expected;
    };
    const Case cases[] = {
        {"nothing gives no style", opts({}, {}, {}), std::nullopt},
        {"a style stays", opts(base, {}, {}), base},
        {"a font size replaces the style's", opts(base, 12, {}), TextStyle{QColor(Qt::red), 12}},
        {"the colour is ignored beside a style", opts(base, {}, QColor(Qt::blue)), base},
        {"colour and size make a style", opts({}, 12, QColor(Qt::blue)), TextStyle{QColor(Qt::blue), 12}},
    };
    for (const Case& c : cases) {
        const auto got = ObjectEx::resolveStyle(c.options);
        // Asserted rather than expected: once both sides agree, a value in got means expected can
        // be dereferenced as well.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(got->color, c.expected->color) << c.name;
            EXPECT_EQ(got->fontSize, c.expected->fontSize) << c.name;
        }
    }
    // The label has no parent, so the unique_ptr is its owner. The number 12 is turned into text
    // on the way.
    std::unique_ptr<QLabel> label(ObjectEx::text(12, opts({}, 12, QColor(Qt::blue))));
    EXPECT_EQ(label->text(), QStringLiteral("12"));
    EXPECT_EQ(label->font().pixelSize(), 12);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
}

TEST(ViewHelpers, SmallPieces) {
    EXPECT_EQ(Empty(5).size(), QSize(5, 5));
    EXPECT_EQ(Empty(0).size(), QSize(0, 0));
    const std::unique_ptr<QLabel> rich(textSpanBuilder([](TextSpanBuilder& b) {
        b.addText("a<b").addText("red", TextStyle{QColor(Qt::red), 16});
    }));
    EXPECT_EQ(rich->textFormat(), Qt::RichText);
    // Text without a style is escaped but gets no span, so the first span opens right after it,
    // for the styled part.
    EXPECT_TRUE(rich->text().startsWith("a&lt;b<span"));
    EXPECT_TRUE(rich->text().contains("font-size:16px"));

    ViewMetrics::setScreenSizeSource([] { return QSizeF(1920, 1080); });
    ViewMetrics::setPlatformLocaleSource([] { return QLocale(QLocale::C); });
    EXPECT_EQ(screenWidth(), 1920);
    EXPECT_EQ(screenHeight(), 1080);
    EXPECT_EQ(platformLocale().language(), QLocale::C);
    // Empty functions remove the fixed answers, so later tests in this process do not see a 1920
    // by 1080 screen.
    ViewMetrics::setScreenSizeSource({});
    ViewMetrics::setPlatformLocaleSource({});
    EXPECT_FALSE(isMobile());

    EXPECT_EQ(loadAssetImageWidget(QString()), nullptr);
    QLabel plain("x");
    // With no radius the same widget comes back unwrapped. That also matters for ownership, since
    // plain lives on the stack.
    EXPECT_EQ(WidgetEx::clipRadius(&plain, std::nullopt), &plain);
    std::unique_ptr<QWidget> strip(btt());
    EXPECT_EQ(strip->maximumHeight(), 10);
}

}  // namespace
}  // namespace kx

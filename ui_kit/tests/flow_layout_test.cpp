/*
 * Checks the arithmetic of the flow layout, mostly without widgets. computeFlow() takes settings,
 * children that can measure themselves and the parent's constraints, and gives back lines, sizes
 * and offsets, which the tests compare with sums worked out by hand. One test then runs FlowLayout
 * on real buttons with the same keypad settings, to show that the widget layout follows the same
 * numbers. The size rules of a box and the two simple placement functions are tested on their own.
 */
#include "ui_kit/layout/flow_layout.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>
#include <cmath>

#include "ui_kit/layout/box_constraints.h"
#include "ui_kit/layout/box_layouts.h"
#include "ui_kit/layout/flow_computation.h"

namespace kx {
namespace {

// The child asks for w by h but gives way to the constraints it is measured with, so a width the
// flow forces on it shows up in the result.
FlowChild fixed(double w, double h, FlowLayoutData data = {}) {
    return {data, [w, h](const BoxConstraints& c) { return c.constrain(QSizeF(w, h)); }};
}

FlowSettings keypad() {
    FlowSettings s;
    s.padding = QMarginsF(6, 6, 6, 6);
    s.childGap = 6;
    s.selfConstraints.widthType = ConstraintsType::matchParent;
    s.selfConstraints.heightType = ConstraintsType::wrapContent;
    s.childConstraints = BoxConstraints{0, kInfinity, 40, kInfinity};
    s.equalWidthRange = QString();
    s.lineMaxChildCount = 4;
    return s;
}

TEST(FlowLayout, KeypadKeysShareTheLineWidth) {
    std::vector<FlowChild> keys(10, fixed(10, 20));
    // Inserted at index 9, the wide key falls on the third line between keys 8 and 10. That line
    // has three children, although the limit is four.
    keys.insert(keys.begin() + 9, fixed(10, 20, {.constraints = {}, .weight = 0.5, .excludeGapCount = 2}));
    const FlowResult r = computeFlow(keypad(), keys, BoxConstraints{0, 300, 0, kInfinity});
    // 12 is the left and right padding, 18 the three gaps between four keys, and 0.5 is held back
    // from the line: 269.5 / 4 = 67.375.
    const double key = (300 - 12 - 18 - 0.5) / 4;
    EXPECT_DOUBLE_EQ(key, 67.375);
    EXPECT_DOUBLE_EQ(r.sizes[0].width(), key);
    EXPECT_DOUBLE_EQ(r.sizes[0].height(), 40);  // the keys' minimum height
    // Half of the line after padding, one gap and the 0.5: (300 - 12 - 6 - 0.5) * 0.5 = 140.75.
    // That equals two keys and the gap between them, so the key lines up with the columns above.
    EXPECT_DOUBLE_EQ(r.sizes[9].width(), 140.75);
    EXPECT_DOUBLE_EQ(r.sizes[9].width(), 2 * key + 6);
    EXPECT_EQ(r.offsets[1], QPointF(6 + key + 6, 6));
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[2], (std::vector<int>{8, 9, 10}));
    EXPECT_EQ(r.offsets[8], QPointF(6, 6 + 2 * (40 + 6)));
    EXPECT_EQ(r.size, QSizeF(300, 3 * 40 + 2 * 6 + 12));
}

TEST(FlowLayout, LineBreaks) {
    struct Case {
        const char* name;
        std::vector<double> widths;
        double width;
        double gap;
        std::optional<int> lineMax;
        std::vector<std::vector<int>> lines;
    };
    const Case cases[] = {
        {"wraps when the next child does not fit", {100, 100, 100}, 250, 10, {}, {{0, 1}, {2}}},
        // The gap counts: 100 + 10 + 95 would run 5 into the right padding.
        {"the gap is charged with the child", {100, 95}, 200, 10, {}, {{0}, {1}}},
        {"exact fit stays on the line", {100, 90}, 200, 10, {}, {{0, 1}}},
        {"a child wider than a line gets its own", {50, 300, 50}, 250, 10, {}, {{0}, {1}, {2}}},
        {"at most four per line", std::vector<double>(9, 10), 1000, 0, 4, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8}}},
        {"a zero limit is no limit", {10, 10, 10}, 1000, 0, 0, {{0, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowSettings s;
        s.childGap = c.gap;
        s.lineMaxChildCount = c.lineMax;
        std::vector<FlowChild> children;
        for (double w : c.widths) children.push_back(fixed(w, 20));
        const FlowResult r = computeFlow(s, children, BoxConstraints::tight(QSizeF(c.width, 500)));
        EXPECT_EQ(r.lines, c.lines);
        for (size_t i = 0; i < children.size(); ++i) {
            EXPECT_TRUE(std::isfinite(r.sizes[i].width()));
            // A child's right edge stays within the line, except for a child that is wider than
            // the line by itself: 300 in a line of 250 may stick out, but only from offset 0.
            EXPECT_LE(r.offsets[i].x() + r.sizes[i].width(), std::max(c.width, r.sizes[i].width()));
        }
    }
}

TEST(FlowLayout, StackedChildrenTakeASiblingsPlace) {
    FlowSettings s;
    s.childGap = 5;
    const std::vector<FlowChild> children{
        fixed(10, 10), fixed(20, 20, {.constraints = {}, .weight = {}, .excludeGapCount = 0, .stack = true}),
        fixed(30, 10), fixed(40, 40, {.constraints = {}, .weight = {}, .excludeGapCount = 0, .stack = true})};
    // Stacked children join no line and take no room: child 2 starts at 10 + 5 = 15 as if child 1
    // were absent. Child 1 takes the place of the sibling after it; child 3 has none after it and
    // takes the one before.
    const FlowResult r = computeFlow(s, children, BoxConstraints::tight(QSizeF(500, 100)));
    EXPECT_EQ(r.lines, (std::vector<std::vector<int>>{{0, 2}}));
    EXPECT_EQ(r.offsets[1], r.offsets[2]);
    EXPECT_EQ(r.offsets[3], r.offsets[2]);
    EXPECT_EQ(r.offsets[2], QPointF(15, 0));
}

TEST(FlowLayout, WeightsAreClampedAndNullRangesKeepOwnWidths) {
    FlowSettings s;
    s.padding = QMarginsF(20, 0, 20, 0);
    s.equalWidthRange = QString();
    FlowResult r = computeFlow(s, {fixed(10, 10)}, BoxConstraints::tight(QSizeF(30, 50)));
    EXPECT_EQ(r.sizes[0].width(), 0);  // (30 - 40 - 0.5) would be negative

    // Without a value here the equal sharing is off and each child keeps the width it measures.
    s.equalWidthRange.reset();
    r = computeFlow(s, {fixed(10, 10), fixed(15, 10)}, BoxConstraints::tight(QSizeF(300, 50)));
    EXPECT_EQ(r.sizes[1].width(), 15);

    // A minimum height above the maximum gives way to the maximum.
    r = computeFlow(s, {fixed(10, 10, {.constraints = BoxConstraints{0, kInfinity, 60, 30}, .weight = 1.0})},
                    BoxConstraints::tight(QSizeF(300, 50)));
    EXPECT_EQ(r.sizes[0].height(), 30);
}

TEST(FlowLayout, UnboundedParentMeasuresFirstThenUsesTheLastContentWidth) {
    FlowSettings s;
    s.padding = QMarginsF(5, 0, 5, 0);
    s.equalWidthRange = QString();
    const std::vector<FlowChild> children{fixed(30, 10), fixed(50, 10)};
    // With no bound there is no line width to share, so the first run keeps the children's own
    // widths and reports 30 + 50 = 80. Fed back into the second run, that becomes the width to
    // share: 79.5 / 2 = 39.75 each.
    const FlowResult first = computeFlow(s, children, BoxConstraints{});
    EXPECT_EQ(first.sizes[0].width(), 30);
    EXPECT_EQ(first.contentSize.width(), 80);
    const FlowResult second = computeFlow(s, children, BoxConstraints{}, first.contentSize.width());
    EXPECT_DOUBLE_EQ(second.sizes[0].width(), (80 + 10 - 10 - 0.5) / 2);
}

TEST(FlowLayout, VerticalPlacementOfTheBlock) {
    FlowSettings s;
    s.padding = QMarginsF(0, 10, 0, 4);
    // The block is 20 high in 100. Centring starts from 40 and shifts by the difference of the
    // paddings, 10 - 4, to 46; at the end the bottom padding is kept free, giving 76.
    for (auto [align, top] : {std::pair{FlowMainAxisAlignment::start, 10.0},
                              std::pair{FlowMainAxisAlignment::center, (100 - 20) / 2.0 + 10 - 4},
                              std::pair{FlowMainAxisAlignment::end, 100 - 20 - 4.0}}) {
        s.mainAxisAlignment = align;
        EXPECT_EQ(computeFlow(s, {fixed(10, 20)}, BoxConstraints::tight(QSizeF(50, 100))).offsets[0].y(),
                  top);
    }
}

TEST(LayoutBoxConstraints, ConstrainSize) {
    struct Case {
        const char* name;
        LayoutBoxConstraints self;
        BoxConstraints parent;
        QSizeF content;
        QSizeF expected;
    };
    LayoutBoxConstraints wrap;
    wrap.widthType = ConstraintsType::wrapContent;
    wrap.heightType = ConstraintsType::wrapContent;
    LayoutBoxConstraints match;
    match.widthType = ConstraintsType::matchParent;
    match.heightType = ConstraintsType::matchParent;
    LayoutBoxConstraints matchOwn = match;
    matchOwn.maxWidth = 120;
    LayoutBoxConstraints none;
    none.maxWidth = 50;
    // The padding adds 10 each way, so the content of 80 x 30 asks for 90 x 40. In the third case
    // the parent has no bound: the width takes its own 120, while the height has none to take and
    // stays at 40. In the fourth, 90 is cut to 50 by its own limit and then to 40 by the parent.
    const Case cases[] = {
        {"wrap takes content plus padding", wrap, {0, 500, 0, 500}, {80, 30}, {90, 40}},
        {"match takes the parent's bound", match, {0, 500, 0, 400}, {80, 30}, {500, 400}},
        {"match falls back to its own bound", matchOwn, {}, {80, 30}, {120, 40}},
        {"no rule clamps by own then parent", none, {0, 40, 0, 500}, {80, 30}, {40, 40}},
        {"a tight parent wins", wrap, BoxConstraints::tight({200, 100}), {80, 30}, {200, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.self.constrainSize(c.parent, c.content, QMarginsF(5, 5, 5, 5)), c.expected) << c.name;
}

TEST(FlowLayout, LaysOutWidgets) {
    QWidget host;
    auto* layout = new FlowLayout(keypad(), &host);
    std::vector<QPushButton*> keys;
    for (int i = 0; i < 6; ++i) {
        keys.push_back(new QPushButton(QString::number(i)));
        layout->addWidget(keys.back(), FlowLayoutData{});
    }
    host.resize(300, 200);
    host.show();
    layout->activate();
    // A button's height depends on the style and may exceed the minimum of 40, so the sums below
    // use the measured height.
    const int keyHeight = keys[0]->height();
    EXPECT_GE(keyHeight, 40);
    EXPECT_EQ(layout->heightForWidth(300), 2 * keyHeight + 6 + 12);
    EXPECT_EQ(keys[4]->geometry().topLeft(), QPoint(6, 6 + keyHeight + 6));
    // Widgets sit on whole pixels, so the computed 67.375 can be met only to within one.
    EXPECT_NEAR(keys[0]->width(), 67.375, 1);
    // A list with nothing but null children makes no widget at all.
    EXPECT_EQ(flowLayout({nullptr, nullptr}, {}), nullptr);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

TEST(BoxLayouts, WrapContentAndMatchParentPlacements) {
    const QRect box(0, 0, 200, 100);
    EXPECT_EQ(wrapContentPlacement(box, {50, 20}, Qt::AlignCenter), QRect(75, 40, 50, 20));
    EXPECT_EQ(wrapContentPlacement(box, {50, 20}, Qt::AlignLeft | Qt::AlignBottom), QRect(0, 80, 50, 20));
    // A size wider than the box is cut to the box, 300 to 200, instead of being centred with a
    // negative left edge.
    EXPECT_EQ(wrapContentPlacement(box, {300, 20}, Qt::AlignCenter), QRect(0, 40, 200, 20));
    // The flag decides the height: false keeps the 20 and centres it at (100 - 20) / 2 = 40, true
    // fills the box. The width follows the box in both cases, and a negative one becomes 0.
    EXPECT_EQ(matchParentPlacement(box, {50, 20}, false), QRect(0, 40, 200, 20));
    EXPECT_EQ(matchParentPlacement(box, {50, 20}, true), box);
    EXPECT_EQ(matchParentPlacement(QRect(0, 0, -5, 10), {50, 20}, false).width(), 0);
}

}  // namespace
}  // namespace kx

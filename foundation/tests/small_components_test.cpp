/*
 * Covers four small parts that do not depend on each other: version ranges written as text, the
 * page counter, the text of an annotation, and a progress event that climbs the widget tree. Only
 * the last needs an application, and it uses ProgressSink to record what arrives and to choose
 * whether to accept it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <memory>
#include <optional>

#include "foundation/error/r_exception.h"
#include "foundation/nav/progress_state_notification.h"
#include "foundation/nav/request_page.h"
#include "foundation/paint/annotation_meta.h"
#include "foundation/version/version_matcher.h"
#include "test_support/test_app.h"

using namespace kx;

TEST(VersionMatcher, MatchesRangeText) {
    struct Case {
        const char* name;
        std::int64_t value;
        std::optional<QString> text;
        bool expected;
    };
    // Missing text matches nothing while empty text matches everything, so the two must not be
    // merged. In the last case 1~3~9 is read as 1~3, which leaves 9 outside.
    const Case cases[] = {
        {"no text", 5, std::nullopt, false},
        {"empty text", 5, QString(""), true},
        {"single value", 5, QString("1~3 5"), true},
        {"inside a span", 2, QString("1~3 5"), true},
        {"span ends included", 3, QString("1~3"), true},
        {"between ranges", 4, QString("1~3 5"), false},
        {"star", -7, QString("*"), true},
        {"star holds the largest", INT64_MAX, QString("*"), true},
        {"negative bounds", -2, QString("-3~-1"), true},
        {"pieces after the second are ignored", 9, QString("1~3~9"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(VersionMatcher::matches(c.value, c.text), c.expected) << c.name;
}

TEST(VersionMatcher, ParsesRangesInTokenOrder) {
    const auto ranges = VersionMatcher::parseRange("7 1~3 *");
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0], (VersionRange{7, 7}));
    EXPECT_EQ(ranges[1], (VersionRange{1, 3}));
    EXPECT_EQ(ranges[2], (VersionRange{-INT64_MAX, INT64_MAX}));
    EXPECT_EQ(ranges[1].toString(), "[min:1 max:3]");
}

TEST(VersionMatcher, MalformedTokensAreFormatErrors) {
    // Tokens are split at single spaces, so the double space in the first text leaves an empty
    // token; the number of twenty digits does not fit 64 bits.
    for (const char* text : {"1  3", "~5", "a", "1~x", "99999999999999999999", "3~"})
        EXPECT_THROW(VersionMatcher::matches(1, QString(text)), RException) << text;
}

TEST(RequestPage, PagesThroughAndBack) {
    RequestPage page;
    EXPECT_TRUE(page.isFirstPage());
    EXPECT_EQ(page.toString(), "首页[1],请求页[1],请求数量[20].");
    page.pageLoadMore();
    EXPECT_FALSE(page.isFirstPage());
    page.pageLoadEnd();
    page.pageLoadMore();
    // Starting from page 1, the first load asked for page 2 and this one asks for page 3.
    EXPECT_EQ(page.requestPageIndex, 3);
    page.pageRefresh();
    EXPECT_TRUE(page.isFirstPage());
    EXPECT_EQ(page.currentPageIndex, 1);
}

TEST(AnnotationMeta, TextForm) {
    EXPECT_EQ(AnnotationMeta::rasterize().toString(),
              "Annotation{des: 栅格化元素, 栅格化时, 不应该绘制额外的干扰信息}");
}

namespace {
class ProgressSink : public QWidget {
public:
    using QWidget::QWidget;
    bool accept = true;
    double seen = -1;

protected:
    bool event(QEvent* e) override {
        if (e->type() != ProgressStateNotification::eventType()) return QWidget::event(e);
        seen = static_cast<ProgressStateNotification*>(e)->progress();
        // The accept flag, not the return value, decides whether the event climbs on: true is
        // returned either way, and a sink that refuses still records the progress.
        e->setAccepted(accept);
        return true;
    }
};
}  // namespace

TEST(ProgressStateNotification, TravelsUpUntilAnAncestorAcceptsIt) {
    test::ensureApp();

    ProgressSink top;
    // Parents own their children, so middle and leaf are deleted with top when the test ends.
    auto* middle = new ProgressSink(&top);
    middle->accept = false;
    auto* leaf = new QWidget(middle);

    ProgressStateNotification n(&QWidget::staticMetaObject, 0.4);
    EXPECT_TRUE(n.dispatch(leaf));
    EXPECT_DOUBLE_EQ(middle->seen, 0.4);
    EXPECT_DOUBLE_EQ(top.seen, 0.4);

    top.accept = false;
    // With both sinks refusing, the event runs out of ancestors and dispatch reports false.
    EXPECT_FALSE(ProgressStateNotification(&QWidget::staticMetaObject, 1).dispatch(leaf));
}

/*
 * Exercises the scrolling kit from its pure rules up to whole pages. Tile entries are grouped into
 * sliver plans, a load's result is turned into a build state, and RScrollController uses such
 * states to start loads and step the page index. The footer and page tests then drive the same
 * cycle through clicks: a load fails, the error view is tapped, and the load runs again. FakePage
 * stands in for a real page by running a loader set by the test.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "test_support/wait_until.h"
#include "ui_kit/scroll/adapter_state_widget.h"
#include "ui_kit/scroll/load_more_state_widget.h"
#include "ui_kit/scroll/r_scroll_controller.h"
#include "ui_kit/scroll/r_scroll_page.h"
#include "ui_kit/scroll/r_scroll_view.h"
#include "ui_kit/scroll/rebuild_widget.h"
#include "ui_kit/scroll/widget_build_state.h"
#include "ui_kit/tile/r_item_tile.h"
#include "ui_kit/tile/tile_grouping.h"

namespace kx {
namespace {

using WBS = WidgetBuildState;

TileEntry grid(int columns) {
    TileSpec s;
    s.sliverKind = SliverKind::grid;
    s.crossAxisCount = columns;
    s.mainAxisSpacing = s.crossAxisSpacing = 8;
    return {s, false};
}
TileEntry listTile() {
    TileSpec s;
    s.sliverKind = SliverKind::list;
    return {s, false};
}
// A spec with no sliver kind set. It has no layout of its own: after a list tile it joins that
// list, but in first place it becomes a box.
TileEntry defaultTile() {
    return {TileSpec{}, false};
}
TileEntry fill() {
    TileSpec s;
    s.fillRemaining = s.centreInFill = true;
    return {s, false};
}
TileEntry plain() {
    return {std::nullopt, false};
}
TileEntry sliver() {
    return {std::nullopt, true};
}

// A readable form of a plan: "grid2[0,1] box[2] fill[3]".
std::string describe(const std::vector<SliverPlan>& plan) {
    // Indexed by the numeric value of SliverType, so the order here must follow the enumerators.
    // After a reordering the names would be wrong, and an added enumerator could read past the
    // end.
    static const char* names[] = {"list", "grid", "reorder", "group", "fill", "box", "sliver"};
    std::string out;
    for (const SliverPlan& p : plan) {
        if (!out.empty()) out += ' ';
        out += names[int(p.type)];
        if (p.type == SliverType::grid) out += std::to_string(p.crossAxisCount);
        out += '[';
        for (size_t i = 0; i < p.members.size(); ++i) out += (i ? "," : "") + std::to_string(p.members[i]);
        out += ']';
    }
    return out;
}

TEST(TileGrouping, Cases) {
    struct Case {
        const char* name;
        std::vector<TileEntry> entries;
        const char* expected;
    };
    // Members are indices into the entries. In the first case entries 0 to 4 have two columns and
    // 5 to 7 have three, so the run is cut between 4 and 5. Plain entries never merge, not even
    // with a plain neighbour.
    const Case cases[] = {
        {"a grid is cut where the column count changes",
         {grid(2), grid(2), grid(2), grid(2), grid(2), grid(3), grid(3), grid(3)},
         "grid2[0,1,2,3,4] grid3[5,6,7]"},
        {"plain views between grids become box adapters",
         {grid(2), grid(2), plain(), plain(), plain(), grid(3)},
         "grid2[0,1] box[2] box[3] box[4] grid3[5]"},
        {"a fill tile after a grid closes it", {grid(2), grid(2), grid(2), fill()}, "grid2[0,1,2] fill[3]"},
        {"a default tile joins a list", {listTile(), defaultTile(), listTile()}, "list[0,1,2]"},
        {"a default tile first is a box adapter", {defaultTile(), listTile()}, "box[0] list[1]"},
        {"only plain views", {plain(), plain(), sliver()}, "box[0] box[1] sliver[2]"},
        {"nothing", {}, ""},
        {"a zero-column grid tile is not a grid", {grid(0)}, "box[0]"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(groupTiles(c.entries)), c.expected) << c.name;
}

TEST(TileGrouping, GridEdgePaddingGivesMarginsEqualToTheGaps) {
    // Margins are left, top, right, bottom. Five tiles in two columns fill the rows 0-1, 2-3 and
    // 4: tile 0 touches the left and top edges, tile 3 only the right one, and tile 4 the left and
    // the bottom. Sides that are not on an edge of the grid stay 0.
    const QMarginsF expected[] = {
        {12, 12, 0, 0}, {0, 12, 12, 0}, {12, 0, 0, 0}, {0, 0, 12, 0}, {12, 0, 0, 12}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(gridEdgePadding(i, 5, 2, 12, 12, std::nullopt), expected[i]) << i;
    // The last argument replaces the bottom margin of the last row, here 40 in place of 12.
    EXPECT_EQ(gridEdgePadding(4, 5, 2, 12, 12, 40.0), QMarginsF(12, 0, 0, 40));
    // The middle one of three rows gets no top or bottom margin, and the unequal spacings 4 and 6
    // show that the side margins come from the fifth argument.
    EXPECT_EQ(gridEdgePadding(1, 3, 1, 4, 6, std::nullopt), QMarginsF(6, 0, 6, 0))
        << "one column: both sides";
}

TEST(WidgetBuildStateIntercept, StateAfterALoad) {
    struct Case {
        const char* name;
        int page;
        std::optional<int> items;
        std::optional<QString> error;
        WBS expected;
    };
    // An error outranks the item count, so five items with an error still give error. Without an
    // error the page number matters: seven items on page 1 give none, as the list must show, but
    // on page 2 they give empty, which marks the end of the list.
    const Case cases[] = {
        {"an exception shows the error view", 1, std::nullopt, QString("boom"), WBS::error},
        {"a failure with items is still an error", 1, 5, QString("boom"), WBS::error},
        {"an empty list is empty", 1, 0, {}, WBS::empty},
        {"no list is empty", 1, std::nullopt, {}, WBS::empty},
        {"a full page shows the list", 3, 20, {}, WBS::none},
        {"a short first page shows the list", 1, 7, {}, WBS::none},
        {"a short later page ends the list", 2, 7, {}, WBS::empty},
    };
    for (const Case& c : cases) {
        RequestPage page;
        page.requestPageIndex = c.page;
        EXPECT_EQ(WidgetBuildStateIntercept().interceptorWidgetBuildState(page, c.items, c.error), c.expected)
            << c.name;
    }
    EXPECT_EQ(toString(WBS::preLoading), "WidgetBuildState.preLoading");
}

TEST(RScrollController, RefreshAndLoadMoreMoveThePages) {
    RScrollController c;
    int loads = 0;
    c.loadDataCallback = [&] { ++loads; };
    // Entering loading runs loadDataCallback before the call returns, which is why the count is
    // checked straight after.
    EXPECT_TRUE(c.updateAdapterState(WBS::loading));
    EXPECT_EQ(loads, 1);
    c.finishRefresh(20, std::nullopt);
    EXPECT_EQ(c.adapterState, WBS::none);
    EXPECT_TRUE(c.updateLoadMoreState(WBS::loading));
    EXPECT_EQ(c.requestPage.requestPageIndex, 2);
    EXPECT_EQ(loads, 2);
    // finishRefresh takes no page number: with the request page now at 2, seven items set
    // loadMoreState to empty and leave adapterState alone.
    c.finishRefresh(7, std::nullopt);
    EXPECT_EQ(c.loadMoreState, WBS::empty);
    EXPECT_EQ(c.adapterState, WBS::none) << "a later page never hides the list";
    EXPECT_FALSE(c.updateLoadMoreState(WBS::empty));
}

// The footer's view by state; only its error view answers a click.
TEST(LoadMoreStateWidget, ShowsTheViewOfEachState) {
    struct Case {
        WBS state;
        const char* view;  // "loading", "empty" or "error"
    };
    const Case cases[] = {{WBS::preLoading, "loading"},
                          {WBS::loading, "loading"},
                          {WBS::none, "loading"},
                          {WBS::empty, "empty"},
                          {WBS::error, "error"}};
    for (const Case& c : cases) {
        LoadMoreStateWidget footer(c.state, {}, {});
        footer.resize(400, 300);
        const std::string view = c.view;
        auto* picture = footer.content()->findChild<StatePicture*>();
        SCOPED_TRACE(view);
        ASSERT_NE(footer.content(), nullptr);
        if (view == "loading") {
            EXPECT_EQ(footer.content()->objectName(), "loadMoreLoading");
            EXPECT_EQ(picture, nullptr);
            footer.content()->adjustSize();
            EXPECT_GE(footer.content()->height(),
                      LoadMoreStateWidget::kMinHeight + 2 * LoadMoreStateWidget::kPadding);
        } else {
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->kind(),
                      view == "empty" ? StatePicture::Kind::noData : StatePicture::Kind::loadError);
            EXPECT_EQ(footer.messageText(), view == "empty" ? "暂无数据" : "加载失败, 点击重试");
        }
    }
}

TEST(LoadMoreStateWidget, TappingAFailedPageLoadsItAgain) {
    RScrollController c;
    std::vector<int> requested;
    c.loadDataCallback = [&] { requested.push_back(c.requestPage.requestPageIndex); };
    c.updateAdapterState(WBS::loading);
    c.finishRefresh(20, std::nullopt);
    c.updateLoadMoreState(WBS::loading);
    c.finishRefresh(std::nullopt, QStringLiteral("timeout"));
    ASSERT_EQ(c.loadMoreState, WBS::error);

    std::vector<std::pair<WBS, WBS>> changes;
    LoadMoreStateWidget footer(c.loadMoreState, c.stateData, [&](WBS from, WBS to) {
        changes.emplace_back(from, to);
        return c.updateLoadMoreState(to);
    });
    footer.resize(400, 300);
    EXPECT_EQ(footer.messageText(), "timeout");
    QTest::mouseClick(&footer, Qt::LeftButton);
    EXPECT_EQ(footer.shownState(), WBS::loading) << "the indicator shows at once";
    EXPECT_EQ(changes, (std::vector<std::pair<WBS, WBS>>{{WBS::error, WBS::loading}}));
    // Loading more after a good page moves on to the next index, but a load that follows an error
    // keeps the index at 2, so the failed page is not skipped.
    EXPECT_EQ(requested, (std::vector<int>{1, 2, 2})) << "the failed page is asked for again";

    footer.setState(WBS::empty);
    EXPECT_EQ(footer.shownState(), WBS::empty) << "the owner's state replaces the view's own";
    QTest::mouseClick(&footer, Qt::LeftButton);
    EXPECT_EQ(changes.size(), 1u) << "only the error view answers a click";
}

// Runs a replaceable loader for each load, so one page can fail first and succeed the next time.
class FakePage : public RScrollPage {
public:
    std::function<void(FakePage*)> loader;
    int calls = 0;

protected:
    void onLoadData() override {
        // Counted before the loader runs, so a loader that throws still counts as a call.
        ++calls;
        if (loader) loader(this);
    }
};

QList<QWidget*> labels(int n, UpdateValueNotifier* signal = nullptr) {
    QList<QWidget*> out;
    for (int i = 0; i < n; ++i)
        out << RItemTileExtension::rGridTile(new QLabel(QString::number(i)), 2, 8, {}, {}, signal);
    return out;
}

TEST(RScrollPage, FailureShowsTheErrorViewAndATapLoadsAgain) {
    FakePage page;
    // An exception leaving onLoadData becomes the page's error, and its what() text is the message
    // shown.
    page.loader = [](FakePage*) { throw std::runtime_error("network down"); };
    page.resize(400, 600);
    page.show();
    // The first load may start only once the event loop runs, so the count is polled instead of
    // read at once.
    QTRY_COMPARE_WITH_TIMEOUT(page.calls, 1, kx::kWaitLimitMs);
    EXPECT_EQ(page.scrollController()->adapterState, WBS::error);
    auto* state = qobject_cast<AdapterStateWidget*>(page.scrollView()->stateWidget());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->messageText(), "network down");

    page.loader = [](FakePage* p) { p->loadDataEnd(labels(3)); };
    QTest::mouseClick(state, Qt::LeftButton);
    // The reload has run by the time the click returns. After its success the view no longer has a
    // state widget, so the state pointer must not be used from here on.
    EXPECT_EQ(page.calls, 2);
    EXPECT_EQ(page.scrollController()->adapterState, WBS::none);
    EXPECT_EQ(page.scrollView()->stateWidget(), nullptr);
    EXPECT_EQ(page.tileList().size(), 3);
}

TEST(RScrollPage, EmptyFirstPageShowsNoData) {
    FakePage page;
    page.loader = [](FakePage* p) { p->loadDataEnd(QList<QWidget*>{}); };
    page.show();
    QTRY_COMPARE_WITH_TIMEOUT(page.calls, 1, kx::kWaitLimitMs);
    EXPECT_EQ(page.scrollController()->adapterState, WBS::empty);
    auto* state = qobject_cast<AdapterStateWidget*>(page.scrollView()->stateWidget());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->messageText(), "暂无数据");
}

TEST(RScrollPage, LateResultAfterThePageIsGoneIsDropped) {
    std::function<void(std::optional<QList<QWidget*>>, std::optional<QString>)> later;
    int cancelled = 0;
    {
        FakePage page;
        page.loader = [&](FakePage* p) {
            later = p->loadDataEndCallback();
            // Destroying the page runs the cancel entry left in this map, and the counter shows
            // that it happens once.
            p->futureCancelMap.insert("load", [&] { ++cancelled; });
        };
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(page.calls, 1, kx::kWaitLimitMs);
    }
    EXPECT_EQ(cancelled, 1);
    // QPointer turns null when the label is destroyed. No event loop runs before the check, so the
    // callback itself must delete the tiles it was given.
    QPointer<QWidget> tile = new QLabel("late");
    later(QList<QWidget*>{tile.data()}, std::nullopt);
    EXPECT_TRUE(tile.isNull()) << "the late tiles are deleted, not shown";
}

TEST(RScrollPage, UpdateTileRebuildsOnlyTheMatchingTiles) {
    // Each notifier's value serves as the key that updateTile matches on. Both are declared before
    // the page, so they outlive the widgets that listen to them.
    UpdateValueNotifier wood(QString("wood")), felt(QString("felt"));
    int woodBuilds = 0, feltBuilds = 0;
    FakePage page;
    page.loader = [&](FakePage* p) {
        p->loadDataEnd(QList<QWidget*>{RItemTileExtension::rGridTile(rebuild(&wood,
                                                                             [&](const QVariant& v) {
                                                                                 ++woodBuilds;
                                                                                 return new QLabel(
                                                                                     v.toString());
                                                                             }),
                                                                     2, 8, {}, {}, &wood),
                                       RItemTileExtension::rGridTile(rebuild(&felt,
                                                                             [&](const QVariant&) {
                                                                                 ++feltBuilds;
                                                                                 return nullptr;
                                                                             }),
                                                                     2, 8, {}, {}, &felt)});
    };
    page.show();
    QTRY_COMPARE_WITH_TIMEOUT(page.calls, 1, kx::kWaitLimitMs);
    page.updateTile({QString("wood")});
    EXPECT_EQ(woodBuilds, 2);
    EXPECT_EQ(feltBuilds, 1);
    page.rebuildTile([](RItemTile*, UpdateValueNotifier*) -> bool { throw std::runtime_error("x"); });
    EXPECT_EQ(woodBuilds, 2) << "a failing predicate ends the pass quietly";
}

TEST(RebuildWidget, MovesItsListenerToANewNotifier) {
    UpdateValueNotifier a(1), b(2);
    RebuildWidget w(&a, [](const QVariant& v) { return new QLabel(v.toString()); });
    w.setNotifier(&b);
    // If a repeated call with the same notifier added a second listener, one notify would rebuild
    // twice.
    w.setNotifier(&b);
    // Read after the switch, so the checks below hold whether or not setNotifier itself rebuilds.
    const int builds = w.buildCount();
    a.notify();
    EXPECT_EQ(w.buildCount(), builds);
    b.notify();
    EXPECT_EQ(w.buildCount(), builds + 1) << "one listener, not two";
    EXPECT_EQ(qobject_cast<QLabel*>(w.content())->text(), "2");
}

TEST(RScrollView, ShowsTheLoadingIndicatorUntilTheListLoads) {
    RScrollController c;
    RScrollView view(labels(2), &c);
    // The controller has not loaded yet, so one filling sliver with the state view takes the place
    // of the two tiles.
    EXPECT_EQ(view.plan().size(), 1u);
    EXPECT_EQ(view.plan()[0].type, SliverType::fillRemaining);
    ASSERT_NE(view.stateWidget(), nullptr);
    // Assigning the field does not go through updateAdapterState, so the test asks the view to
    // rebuild.
    c.adapterState = WBS::none;
    view.rebuild();
    EXPECT_EQ(view.stateWidget(), nullptr);
    EXPECT_EQ(view.plan()[0].type, SliverType::grid);
    // Without a controller there is no loading state to wait for, and the tiles are planned at
    // once.
    RScrollView plainView(labels(3));
    EXPECT_EQ(plainView.plan()[0].members.size(), 3u);
}

}  // namespace
}  // namespace kx

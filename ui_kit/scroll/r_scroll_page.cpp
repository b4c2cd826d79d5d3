/*
 * Builds a page with an app bar over a scrolling list and drives its loading. The first show event
 * builds the widgets and schedules firstLoad, which moves the controller to loading; the
 * controller calls back into onSelfLoadDataWrap, and the subclass's onLoadData ends in
 * loadDataEnd. That updates tileList_, passes it to the scroll view and reports the outcome to the
 * controller. Tiles can be refreshed one by one through their update signals, without a new load.
 */
#include "ui_kit/scroll/r_scroll_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "foundation/config/global_config.h"
#include "foundation/nav/state_ex.h"
#include "ui_kit/scroll/r_scroll_view.h"
#include "ui_kit/tile/r_item_tile.h"

namespace kx {

QWidget* AbsScrollPage::buildAppBar() {
    AppBarOptions options;
    options.title = buildTitle();
    QWidget* bar = GlobalConfig::def().appBarBuilder ? GlobalConfig::def().appBarBuilder(this, this, options)
                                                     : new QLabel(options.title);
    if (QWidget* space = buildAppBarFlexibleSpace()) {
        space->setParent(bar);
        // Lowered behind the bar's other children, so the title stays visible over it.
        space->lower();
        space->setGeometry(bar->rect());
    }
    return bar;
}

// Calls virtual builders, so it has to run on a fully constructed page; showEvent takes care of
// that.
void AbsScrollPage::buildScaffold() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());
    // The stretch gives the body all the height the app bar leaves.
    column->addWidget(buildBody(), 1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, getBackgroundColor());
    setPalette(pal);
}

RScrollPage::RScrollPage(QWidget* parent) : AbsScrollPage(parent), controller_(new RScrollController(this)) {
    controller_->loadDataCallback = [this] { onSelfLoadDataWrap(); };
}

RScrollPage::~RScrollPage() {
    // Pending work is cancelled while the tiles still exist.
    cancelAllFuture();
    // Tiles with a parent are deleted by that parent. Those never placed in a view have no other
    // owner.
    for (QWidget* tile : tileList_)
        if (!tile->parent()) delete tile;
}

void RScrollPage::showEvent(QShowEvent* event) {
    AbsScrollPage::showEvent(event);
    // A page can be shown many times, but is built and first loaded once.
    if (built_) return;
    built_ = true;
    buildScaffold();
    // The load waits until the page has been built and this event is over.
    postFrameCallback(
        [this](qint64) {
            pageState_ = WidgetBuildState::loading;
            firstLoad();
        },
        this);
}

QWidget* RScrollPage::buildBody() {
    return pageRScrollView();
}

RScrollView* RScrollPage::pageRScrollView() {
    // The view starts with the tiles gathered so far, so tiles loaded before it exists are not
    // lost.
    if (!scrollView_) scrollView_ = new RScrollView(tileList_, controller_);
    return scrollView_;
}

void RScrollPage::firstLoad() {
    const auto s = controller_->adapterState;
    // In any other state a load is running or the list already shows, so calling this again does
    // nothing.
    if (s == WidgetBuildState::preLoading || s == WidgetBuildState::empty || s == WidgetBuildState::error)
        controller_->updateAdapterState(WidgetBuildState::loading);
}

void RScrollPage::onSelfLoadDataWrap() {
    try {
        onLoadData();
    } catch (const std::exception& e) {
        // An exception thrown directly by onLoadData ends the load as a failure, so the page does
        // not stay in its loading state. Work that finishes later must report its own errors.
        loadDataEnd(std::nullopt, QString::fromUtf8(e.what()));
    } catch (...) {
        loadDataEnd(std::nullopt, QStringLiteral("unknown error"));
    }
}

void RScrollPage::refreshView() {
    if (scrollView_) scrollView_->setViews(tileList_);
}

void RScrollPage::loadDataEnd(const std::optional<QList<QWidget*>>& list,
                              const std::optional<QString>& error) {
    // No list means the load brought no tiles, and the present ones stay. An empty list is
    // different: on the first page it clears them.
    if (list) {
        // Checked before finishRefresh, which can change requestPage.
        if (controller_->requestPage.isFirstPage()) {
            // Deleted later, since the load may have been started from one of these tiles.
            for (QWidget* old : tileList_) old->deleteLater();
            tileList_.clear();
        }
        tileList_.append(*list);
        refreshView();
    }
    // The count covers this page's tiles only: 20 old tiles and 5 new ones report 5, and a missing
    // list reports no count.
    controller_->finishRefresh(list ? std::optional(int(list->size())) : std::nullopt, error);
}

std::function<void(std::optional<QList<QWidget*>>, std::optional<QString>)>
RScrollPage::loadDataEndCallback() {
    // The QPointer turns null when the page is destroyed, so the callback may outlive it. Tiles
    // handed over after that have no owner and are deleted here.
    return [self = QPointer<RScrollPage>(this)](std::optional<QList<QWidget*>> list,
                                                std::optional<QString> error) {
        if (self) {
            self->loadDataEnd(list, error);
        } else if (list) {
            qDeleteAll(*list);
        }
    };
}

void RScrollPage::updateTile(const QVariantList& values) {
    const QVariant whole(values);
    rebuildTile([&](RItemTile*, UpdateValueNotifier* signal) {
        const QVariant v = signal->value();
        // For the values "a" and "b", a signal holding "a" matches, and so does one holding the
        // whole list of both.
        return v == whole || values.contains(v);
    });
}

void RScrollPage::rebuildTile(const std::function<bool(RItemTile*, UpdateValueNotifier*)>& predicate) {
    try {
        for (QWidget* view : tileList_) {
            auto* tile = qobject_cast<RItemTile*>(view);
            // Views that are not RItemTile, and tiles without an update signal, are passed over.
            if (!tile || !tile->updateSignal()) continue;
            if (predicate(tile, tile->updateSignal())) tile->updateSignal()->notify();
        }
    } catch (...) {
    }
}

void RScrollPage::cancelAllFuture() {
    for (const auto& cancel : std::as_const(futureCancelMap))
        if (cancel) cancel();
    // Emptied so that a second call, such as the destructor's, does not run the same functions
    // again.
    futureCancelMap.clear();
}

}  // namespace kx

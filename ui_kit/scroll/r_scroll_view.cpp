/*
 * Turns a flat list of widgets into one scrollable column, leaving the grouping to groupTiles and
 * building a layout for each group it returns. Setting the views and a state change of the
 * controller both end in rebuild, which moves the views out of the old content, discards that
 * content and builds a new one. The hidden parking widget holds the views between two layouts and
 * for as long as a controller state is shown in their place.
 */
#include "ui_kit/scroll/r_scroll_view.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "ui_kit/scroll/r_scroll_controller.h"
#include "ui_kit/tile/r_item_tile.h"

namespace kx {

namespace {

// Only an RItemTile brings its own spec; other views keep the default one. The sliver flag comes
// from the class name in whatever case, so renaming a widget class can change it.
TileEntry entryOf(QWidget* view) {
    TileEntry e;
    if (auto* tile = qobject_cast<RItemTile*>(view)) e.tile = tile->spec();
    e.isSliver =
        QString::fromLatin1(view->metaObject()->className()).toLower().contains(QLatin1String("sliver"));
    return e;
}

// Returns the view itself when no margin is needed; otherwise the new box becomes its parent, one
// reason why rebuild has to reparent the views before the old content goes.
QWidget* padded(QWidget* view, const QMarginsF& m) {
    if (m.isNull()) return view;
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(m.toMargins());
    l->addWidget(view);
    return box;
}

}  // namespace

RScrollView::RScrollView(QList<QWidget*> views, RScrollController* controller, QWidget* parent)
    : QScrollArea(parent), controller_(controller), parking_(new QWidget(this)) {
    parking_->hide();
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (controller_) connect(controller_, &RScrollController::stateChanged, this, &RScrollView::rebuild);
    setViews(std::move(views));
}

void RScrollView::setViews(QList<QWidget*> views) {
    views_.clear();
    for (QWidget* v : views)
        if (v) views_.append(v);
    rebuild();
}

QList<QWidget*> RScrollView::views() const {
    QList<QWidget*> out;
    for (const auto& v : views_)
        if (v) out.append(v);
    return out;
}

void RScrollView::rebuild() {
    // The views outlive the parts they are shown in.
    for (QWidget* v : views()) v->setParent(parking_);
    // takeWidget hands over ownership, so the old content must be deleted here; deferring that
    // lets a rebuild start from a signal of a widget inside it.
    if (QWidget* old = takeWidget()) old->deleteLater();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QList<QWidget*> list = views();
    stateWidget_ = nullptr;
    if (controller_ && controller_->adapterState != WidgetBuildState::none) {
        QWidget* state = controller_->buildAdapterStateWidget(controller_, controller_->adapterState,
                                                              controller_->stateData);
        stateWidget_ = state;
        list = {RItemTileExtension::rFill(state)};
    }
    std::vector<TileEntry> entries;
    for (QWidget* v : list) entries.push_back(entryOf(v));
    // The plan refers to views by their position in list, so entries needs one element per view in
    // the same order.
    plan_ = groupTiles(entries);

    bool filled = false;
    for (const SliverPlan& part : plan_) {
        switch (part.type) {
            case SliverType::grid: {
                auto* grid = new QGridLayout;
                grid->setHorizontalSpacing(int(part.crossAxisSpacing));
                grid->setVerticalSpacing(int(part.mainAxisSpacing));
                const int n = int(part.members.size());
                const auto* first = qobject_cast<RItemTile*>(list[part.members.front()]);
                for (int i = 0; i < n; ++i) {
                    QWidget* v = list[part.members[i]];
                    const QMarginsF m =
                        first ? gridEdgePadding(i, n, part.crossAxisCount, part.mainAxisSpacing,
                                                part.crossAxisSpacing, first->spec().edgePaddingBottom)
                              : QMarginsF();
                    // With 3 columns, member 4 lands in row 1, column 1.
                    grid->addWidget(padded(v, m), i / part.crossAxisCount, i % part.crossAxisCount);
                }
                for (int c = 0; c < part.crossAxisCount; ++c) grid->setColumnStretch(c, 1);
                column->addLayout(grid);
                break;
            }
            case SliverType::fillRemaining: {
                auto* tile = qobject_cast<RItemTile*>(list[part.members.front()]);
                column->addWidget(tile, 1);
                if (tile && tile->child() && tile->spec().centreInFill)
                    tile->layout()->setAlignment(tile->child(), Qt::AlignCenter);
                filled = true;
                break;
            }
            default:
                for (int i : part.members) column->addWidget(list[i]);
                break;
        }
    }
    // The content is stretched to at least the viewport's height, so without a fill tile this
    // keeps a short list at the top.
    if (!filled) column->addStretch(1);
    setWidget(content);
    // Reparenting hides a widget, so what was parked has to be shown again.
    for (QWidget* v : list) v->show();
}

namespace RScrollViewEx {
RScrollView* rScroll(const QList<QWidget*>& views) {
    return new RScrollView(views);
}
}  // namespace RScrollViewEx

}  // namespace kx

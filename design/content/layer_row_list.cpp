/*
 * Feeds a scrolling list of fixed-height rows from a model of elements, keeping widgets for just
 * the rows near the view. A model reset, a resize and a scroll each lead to layoutRows, which
 * drops rows outside the window, makes missing ones and places them. A finished thumbnail takes a
 * shorter path: the model turns it into dataChanged, and the list updates the row's existing
 * widget.
 */
#include "design/content/layer_row_list.h"

#include <QPixmap>
#include <QScrollBar>
#include <algorithm>

#include "design/content/layer_pages.h"
#include "design/content/layer_thumbnails.h"

namespace kx {

namespace {

// Rows made beyond each end of the view: a short scroll shows rows that are ready.
constexpr int kOverscanRows = 8;

}  // namespace

LayerListModel::LayerListModel(LayerThumbnails& thumbnails, QObject* parent)
    : QAbstractListModel(parent), thumbnails_(thumbnails) {
    connect(&thumbnails_, &LayerThumbnails::drawn, this, [this](const ElementPainter* element) {
        // The address serves as a key and is not dereferenced; a picture for an element no longer
        // listed is ignored.
        const auto it = rows_.constFind(element);
        if (it == rows_.constEnd()) return;
        const QModelIndex at = index(*it);
        emit dataChanged(at, at, {Qt::DecorationRole});
    });
}

void LayerListModel::resetElements(ElementList elements) {
    beginResetModel();
    elements_ = std::move(elements);
    rows_.clear();
    rows_.reserve(qsizetype(elements_.size()));
    // For an element listed twice the later row wins. The map must be complete before
    // endResetModel, which makes the list read the model at once.
    for (int i = 0; i < int(elements_.size()); ++i) rows_.insert(elements_[size_t(i)].get(), i);
    endResetModel();
}

// An invalid index has row -1 and so gives null, which data relies on.
ElementPtr LayerListModel::elementAt(int row) const {
    return row >= 0 && row < int(elements_.size()) ? elements_[size_t(row)] : nullptr;
}

int LayerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(elements_.size());
}

QVariant LayerListModel::data(const QModelIndex& index, int role) const {
    const ElementPtr element = elementAt(index.row());
    if (!element) return {};
    switch (role) {
        case Qt::DisplayRole:
            return LayerSort::kindName(element.get());
        case Qt::DecorationRole:
            return thumbnails_.thumbnail(element.get());
        case ElementRole:
            return QVariant::fromValue(static_cast<void*>(element.get()));
        case HasPictureRole:
            return LayerThumbnails::hasPicture(element.get());
        default:
            return {};
    }
}

LayerRowList::LayerRowList(QAbstractItemModel* model, int rowHeight, MakeRow make, UpdateRow update,
                           QWidget* parent)
    : QAbstractScrollArea(parent),
      model_(model),
      rowHeight_(rowHeight),
      make_(std::move(make)),
      update_(std::move(update)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar only while the list is longer than its room: an idle bar promises rows that are not there.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setObjectName(QStringLiteral("layerList"));
    viewport()->setAttribute(Qt::WA_StyledBackground);
    viewport()->setStyleSheet(QStringLiteral("#layerList { background: white; }"));
    verticalScrollBar()->setSingleStep(rowHeight_ / 2);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // Rows are remade even at the same position, since their element may differ.
        dropAll();
        layoutRows();
    });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                // Visits built rows only; others read the new data when they are made.
                for (auto it = built_.lower_bound(from.row()); it != built_.end() && it->first <= to.row();
                     ++it)
                    update_(it->second, model_->index(it->first, 0));
            });
    layoutRows();
}

void LayerRowList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutRows();
}

// Nothing is shifted here; positions are worked out afresh from the bar's value.
void LayerRowList::scrollContentsBy(int, int) {
    layoutRows();
}

void LayerRowList::dropAll() {
    for (auto& [row, widget] : built_) {
        // Later: a row may be the one whose click made the list anew.
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    built_.clear();
}

void LayerRowList::layoutRows() {
    const int count = model_->rowCount();
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(height);
    bar->setRange(0, std::max(0, count * rowHeight_ - height));
    // Read after setRange, which may clamp the value and re-enter this method through
    // scrollContentsBy.
    const int top = bar->value();
    const int first = std::max(0, top / rowHeight_ - kOverscanRows);
    // With 100 rows of 57, height 400 and top 1140, rows 20 to 27 are in view and 12 to 35 are
    // kept. An empty model gives -1, so no row is made.
    const int last = std::min(count - 1, (top + height) / rowHeight_ + kOverscanRows);
    bool changed = false;
    for (auto it = built_.begin(); it != built_.end();) {
        if (it->first >= first && it->first <= last) {
            ++it;
            continue;
        }
        it->second->hide();
        it->second->setParent(nullptr);
        it->second->deleteLater();
        it = built_.erase(it);
        changed = true;
    }
    const int width = viewport()->width();
    for (int row = first; row <= last; ++row) {
        QWidget*& widget = built_[row];
        if (!widget) {
            // make_ must not return null, as the widget is used at once.
            widget = make_(model_->index(row, 0));
            widget->setParent(viewport());
            changed = true;
        }
        widget->setGeometry(0, row * rowHeight_ - top, width, rowHeight_);
        // Needed because setParent hides a widget.
        widget->show();
    }
    if (changed) emit rowsBuilt();
}

}  // namespace kx

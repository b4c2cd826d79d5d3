#pragma once

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QHash>
#include <functional>
#include <map>

#include "canvas/element/element_painter.h"

namespace kx {

class LayerThumbnails;

// The elements a layer list shows, in list order. The view asks only for the rows it shows, so a
// row's kind and thumbnail are worked out when it comes into view.
class LayerListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The element of a row, as an ElementPainter*.
    static constexpr int ElementRole = Qt::UserRole + 1;
    // Whether the row has room for a thumbnail (the element has a picture).
    static constexpr int HasPictureRole = Qt::UserRole + 2;

    explicit LayerListModel(LayerThumbnails& thumbnails, QObject* parent = nullptr);

    void resetElements(ElementList elements);
    const ElementList& elements() const { return elements_; }
    ElementPtr elementAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole: the kind name; DecorationRole: the thumbnail drawn so far (null while none).
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    LayerThumbnails& thumbnails_;
    ElementList elements_;
    QHash<const ElementPainter*, int> rows_;
};

// A scrolling list of fixed-height rows of which only those in view, and a few around them, exist
// as widgets: a list of tens of thousands of elements costs what its visible rows cost. Rows are
// made from the model as they come into view and go as they leave it; a reset makes them anew.
class LayerRowList : public QAbstractScrollArea {
    Q_OBJECT
public:
    using MakeRow = std::function<QWidget*(const QModelIndex& index)>;
    // Shows a row's changed data (its thumbnail) on the row made for it.
    using UpdateRow = std::function<void(QWidget* row, const QModelIndex& index)>;

    LayerRowList(QAbstractItemModel* model, int rowHeight, MakeRow make, UpdateRow update,
                 QWidget* parent = nullptr);

    // The rows that exist now, first to last, with their model rows.
    const std::map<int, QWidget*>& builtRows() const { return built_; }

signals:
    // The rows in view changed (scrolled, resized, made anew).
    void rowsBuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void dropAll();
    void layoutRows();

    QAbstractItemModel* model_;
    int rowHeight_;
    MakeRow make_;
    UpdateRow update_;
    std::map<int, QWidget*> built_;
};

}  // namespace kx

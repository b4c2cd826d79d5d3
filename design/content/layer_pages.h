#pragma once

#include <QImage>
#include <QLabel>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QWidget>

#include "canvas/element/element_painter.h"
#include "project/element/engrave_layer.h"

namespace kx {

class CanvasDelegate;
class CanvasIconWidget;
class CheckButton;
class DesignDialogs;
class KXProduct;
class LayerListModel;
class LayerRowList;
class LayerThumbnails;
class TapArea;

namespace LayerSort {
// The elements of the layer, in list order.
ElementList elementsOf(const ElementList& elements, EngraveLayer layer);
// The kind name shown for an element: "Group" for a group, else the name of its record's kind.
QString kindName(const ElementPainter* element);
// The element's picture for its row; null without bounds. Rows show it fitted into their square
// (LayerThumbnails::fitted), drawn off the UI thread by LayerThumbnails.
QImage thumbnailImage(ElementPainter* element);
}  // namespace LayerSort

// One element of the layer list: lock and visibility, thumbnail, kind, selection and sort. Made
// for a row of the list's model as it comes into view.
class NormalLayerElementItem : public QWidget {
    Q_OBJECT
public:
    NormalLayerElementItem(CanvasDelegate& canvasDelegate, DesignDialogs& dialogs, const QModelIndex& index,
                           QWidget* parent = nullptr);

    int index() const { return index_; }
    const ElementPtr& element() const { return element_; }
    // The thumbnail label; null when the element has no picture.
    QLabel* thumbnail() const { return thumbnail_; }
    void setThumbnail(const QPixmap& pixmap);
    CanvasIconWidget* lockButton() const { return lock_; }
    CanvasIconWidget* visibleButton() const { return visible_; }
    CheckButton* checkButton() const { return check_; }
    CanvasIconWidget* sortButton() const { return sort_; }
    TapArea* body() const { return body_; }
    QString kindText() const { return kindText_; }

signals:
    // The row changed its element; the page shows it again.
    void changed();

private:
    CanvasDelegate& canvasDelegate_;
    int index_ = 0;
    ElementPtr element_;
    QLabel* thumbnail_ = nullptr;
    CanvasIconWidget* lock_ = nullptr;
    CanvasIconWidget* visible_ = nullptr;
    CheckButton* check_ = nullptr;
    CanvasIconWidget* sort_ = nullptr;
    TapArea* body_ = nullptr;
    QString kindText_;
};

// The layer tab: every element of the canvas, with delete and copy for the selection.
class NormalLayerPage : public QWidget {
    Q_OBJECT
public:
    NormalLayerPage(KXProduct& product, DesignDialogs& dialogs, QWidget* parent = nullptr);

    // Builds the list again from the canvas.
    void refresh();
    // The rows made now (those in view and a few around them), first to last.
    QList<NormalLayerElementItem*> rows() const;
    LayerRowList* list() const { return list_; }
    LayerThumbnails& thumbnails() const { return *thumbnails_; }
    CanvasIconWidget* deleteButton() const { return delete_; }
    CanvasIconWidget* copyButton() const { return copy_; }

signals:
    void changed();

private:
    KXProduct& product_;
    DesignDialogs& dialogs_;
    LayerThumbnails* thumbnails_ = nullptr;
    LayerListModel* model_ = nullptr;
    LayerRowList* list_ = nullptr;
    QWidget* buttons_ = nullptr;
    CanvasIconWidget* delete_ = nullptr;
    CanvasIconWidget* copy_ = nullptr;
};

// One element of an engraving layer: its kind and thumbnail.
class EngraveLayerElementItem : public QWidget {
    Q_OBJECT
public:
    explicit EngraveLayerElementItem(const QModelIndex& index, QWidget* parent = nullptr);
    QString kindText() const { return kindText_; }
    QLabel* thumbnail() const { return thumbnail_; }
    void setThumbnail(const QPixmap& pixmap);

private:
    QString kindText_;
    QLabel* thumbnail_ = nullptr;
};

// The engrave-layer tab: the three layers with their element counts, and the elements of one.
class EngraveLayerPage : public QWidget {
    Q_OBJECT
public:
    explicit EngraveLayerPage(KXProduct& product, QWidget* parent = nullptr);

    void refresh();
    // -1 none, else the EngraveLayer whose elements are listed.
    int showType() const { return showType_; }
    CanvasIconWidget* layerButton(EngraveLayer layer) const { return layerButtons_.value(int(layer)); }
    QString layerTitle(EngraveLayer layer) const { return titles_.value(int(layer)); }
    // The rows made now (those in view and a few around them), first to last.
    QList<EngraveLayerElementItem*> rows() const;

private:
    void toggle(EngraveLayer layer);

    KXProduct& product_;
    int showType_ = -1;
    QList<CanvasIconWidget*> layerButtons_;
    QStringList titles_;
    LayerThumbnails* thumbnails_ = nullptr;
    LayerListModel* model_ = nullptr;
    QPointer<LayerRowList> list_;
};

}  // namespace kx

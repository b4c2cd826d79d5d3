/*
 * Builds the two tabs that list the canvas's elements, one for the whole canvas and one sorted by
 * engraving layer. In both, refresh fills a LayerListModel, a LayerRowList turns its rows into
 * widgets near the view, and the set of rows made decides which thumbnails are requested. Finished
 * pictures come back through the list's update callback into setThumbnail. The rows of the first
 * tab edit the element or the selection directly and then emit changed, which the page passes on
 * without refreshing itself. Widgets show the state read when they were made, so a change is seen
 * after the next refresh.
 */
#include "design/content/layer_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/content/content_buttons.h"
#include "design/content/content_views.h"
#include "design/content/layer_row_list.h"
#include "design/content/layer_thumbnails.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/host/design_dialogs.h"
#include "foundation/log/l.h"
#include "project/bean/element_kind.h"
#include "project/element/kx_element_ex.h"
#include "project/io/canvas_folder_project.h"
#include "project/product/kx_constants.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/layout/clear_layout.h"
#include "ui_kit/widget_ex/tap_area.h"
#include "ui_kit/widget_ex/view_helpers.h"

namespace kx {

namespace {

// The row's body has this height; with the line the list steps 57 from one row to the next, so
// both item classes must fix their body at 56.
constexpr int kRowHeight = 56;
// A row and the thin line under it.
constexpr int kRowWithLine = kRowHeight + 1;

// The thumbnail's square, given its picture as it is drawn; none when the element has no picture.
QLabel* thumbnailLabel(const QModelIndex& index) {
    // Callers must check for null before using or laying out the label.
    if (!index.data(LayerListModel::HasPictureRole).toBool()) return nullptr;
    auto* label = new QLabel;
    // The fixed size holds the space while the picture is still missing, so the row doesn't shift
    // when setThumbnail fills it.
    label->setFixedSize(LayerThumbnails::kSide, LayerThumbnails::kSide);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(index.data(Qt::DecorationRole).value<QPixmap>());
    return label;
}

// Gives null for an index of another model type or a row out of range.
ElementPtr elementOf(const QModelIndex& index) {
    const auto* model = qobject_cast<const LayerListModel*>(index.model());
    return model ? model->elementAt(index.row()) : nullptr;
}

// The elements of the rows made now, for their thumbnails.
ElementList shownElements(const LayerRowList& list, const LayerListModel& model) {
    ElementList shown;
    // builtRows is ordered by row number, so the elements come out in list order; a row the model
    // no longer has is skipped.
    for (const auto& [row, widget] : list.builtRows())
        if (ElementPtr element = model.elementAt(row)) shown.push_back(std::move(element));
    return shown;
}

}  // namespace

namespace LayerSort {

// Sorts by what engraveLayerOf says of each element. The result shares the elements with the
// input; nothing is cloned.
ElementList elementsOf(const ElementList& elements, EngraveLayer layer) {
    ElementList kept;
    for (const ElementPtr& element : elements)
        if (engraveLayerOf(element.get()) == layer) kept.push_back(element);
    return kept;
}

// The group test comes first, so a group is named as such whatever its record holds. An element
// without a record is named as ElementKind::raw.
QString kindName(const ElementPainter* element) {
    if (dynamic_cast<const ElementGroupPainter*>(element)) return TQModule::dataTypeGroup();
    const ElementBean* bean = KXElementEx::elementBean(const_cast<ElementPainter*>(element));
    return KXConstants::getDataTypeName(nullptr, bean ? bean->mtype : ElementKind::raw);
}

// The bounds are optional and checked first; without them the element is not rasterized at all.
QImage thumbnailImage(ElementPainter* element) {
    const auto bounds = LayerThumbnails::pictureBounds(element);
    if (!bounds) return {};
    return element->rasterizeWithin(*bounds, 1, AnnotationMeta::elementData());
}

}  // namespace LayerSort

// The index must name an existing row of a LayerListModel, since element_ is used at once without
// a null check. The canvas and the dialogs are held by reference in the handlers and must outlive
// the row.
NormalLayerElementItem::NormalLayerElementItem(CanvasDelegate& canvasDelegate, DesignDialogs& dialogs,
                                               const QModelIndex& index, QWidget* parent)
    : QWidget(parent), canvasDelegate_(canvasDelegate), index_(index.row()), element_(elementOf(index)) {
    CanvasElementManager& manager = canvasDelegate.canvasElementManager();
    const bool locked = element_->isLockOperate();
    const bool visible = element_->isVisible();
    // Locking leaves the manager's selection alone, so a locked element may still be selected
    // there; its row shows it unchecked all the same.
    const bool selected = !locked && manager.isElementSelected(element_);
    // The handlers hold the element weakly, so they don't prolong its life; each one locks the
    // pointer and gives up if the element is gone.
    std::weak_ptr<ElementPainter> weak = element_;
    CanvasDelegate* canvas = &canvasDelegate;
    QPointer<NormalLayerElementItem> self(this);
    auto announce = [self] {
        if (self) emit self->changed();
    };

    lock_ = tooltipIconButton(
        locked ? QStringLiteral("assets/svg/canvas_lock.svg")
               : QStringLiteral("assets/svg/canvas_unlock.svg"),
        locked ? TQModule::lock() : TQModule::unlock(),
        [weak, canvas, announce] {
            auto element = weak.lock();
            if (!element) return;
            if (element->isLockOperate()) {
                // Unlocking also deselects. Otherwise an element that was selected, then locked,
                // would come back checked as soon as it was unlocked.
                element->setIsLockOperate(false);
                canvas->canvasElementManager().removeSelectElement(element);
            } else {
                // The selection stays as it is; the row just stops offering it.
                element->setIsLockOperate(true);
            }
            announce();
        },
        true, 16);
    visible_ = tooltipIconButton(
        visible ? QStringLiteral("assets/svg/canvas_visible.svg")
                : QStringLiteral("assets/svg/canvas_invisible.svg"),
        visible ? TQModule::visible() : TQModule::invisible(),
        [weak, canvas, announce] {
            auto element = weak.lock();
            if (!element) return;
            // Read before the switch, because the old state decides: hiding an element takes it
            // out of the selection, while showing it again does not select it.
            const bool wasVisible = element->isVisible();
            element->setIsVisible(!wasVisible);
            if (wasVisible) canvas->canvasElementManager().removeSelectElement(element);
            announce();
        },
        true, 16);
    auto* switches = new QWidget;
    auto* switchColumn = new QVBoxLayout(switches);
    switchColumn->setContentsMargins(0, 0, 0, 0);
    switchColumn->setSpacing(0);
    switchColumn->addWidget(lock_);
    switchColumn->addWidget(visible_);

    thumbnail_ = thumbnailLabel(index);
    kindText_ = index.data(Qt::DisplayRole).toString();
    auto* kind = new QLabel(kindText_);

    // A locked element gets an empty handler and a grey colour, so its check box has nothing to
    // run here.
    check_ = new CheckButton(
        selected,
        locked ? std::function<void(bool)>() : std::function<void(bool)>([weak, canvas, announce](bool) {
            auto element = weak.lock();
            if (!element) return;
            // The button's own value is ignored and the manager is asked instead, so the click
            // flips the real selection even if it changed since the row was made.
            CanvasElementManager& elements = canvas->canvasElementManager();
            if (elements.isElementSelected(element)) {
                elements.removeSelectElement(element);
            } else {
                elements.addSelectElement(element);
            }
            announce();
        }),
        locked ? std::optional<QColor>(QColor(0xBD, 0xBD, 0xBD)) : std::nullopt);
    sort_ = tooltipIconButton(
        QStringLiteral("assets/svg/canvas_arrange.svg"), TQModule::sort(),
        [self, canvas, &dialogs] {
            // The dialog is given the row as its context and the canvas, but not this row's
            // element.
            if (self) dialogs.openArrangeDialog(self, *canvas);
        },
        !locked);

    auto* rowContent = new QWidget;
    auto* row = new QHBoxLayout(rowContent);
    row->setContentsMargins(8, 0, 8, 0);
    row->addWidget(switches);
    row->addStretch(1);
    if (thumbnail_) row->addWidget(thumbnail_);
    row->addStretch(1);
    row->addWidget(kind);
    row->addStretch(1);
    row->addWidget(check_);
    row->addStretch(1);
    row->addWidget(sort_);
    // A tap never alters the selection: it calls showRect for an element that is unlocked and
    // already selected, and does nothing otherwise.
    body_ = tapArea(rowContent, [weak, canvas] {
        auto element = weak.lock();
        if (!element || element->isLockOperate()) return;
        if (canvas->canvasElementManager().isElementSelected(element))
            canvas->showRect(std::nullopt, element);
    });
    body_->setFixedHeight(kRowHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(body_);
    column->addWidget(horizontalLine());
}

// Called by the list when the model reports a new picture; does nothing for a row made without a
// label.
void NormalLayerElementItem::setThumbnail(const QPixmap& pixmap) {
    if (thumbnail_) thumbnail_->setPixmap(pixmap);
}

// The order matters: the model needs the thumbnails, the list needs the model, and refresh needs
// the button row's layout. The model is still empty when the list is made, so the first rows
// appear in refresh, after rowsBuilt is connected.
NormalLayerPage::NormalLayerPage(KXProduct& product, DesignDialogs& dialogs, QWidget* parent)
    : QWidget(parent), product_(product), dialogs_(dialogs) {
    thumbnails_ = new LayerThumbnails(this);
    model_ = new LayerListModel(*thumbnails_, this);
    CanvasDelegate* canvas = &product_.canvasDelegate();
    QPointer<NormalLayerPage> self(this);
    list_ = new LayerRowList(
        model_, kRowWithLine,
        [self, canvas, &dialogs](const QModelIndex& index) -> QWidget* {
            auto* row = new NormalLayerElementItem(*canvas, dialogs, index);
            if (self) connect(row, &NormalLayerElementItem::changed, self, &NormalLayerPage::changed);
            return row;
        },
        [](QWidget* row, const QModelIndex& index) {
            // The cast holds because the callback above makes rows of this type alone.
            static_cast<NormalLayerElementItem*>(row)->setThumbnail(
                index.data(Qt::DecorationRole).value<QPixmap>());
        });
    // Passes the elements of all rows that exist now, not just those newly made.
    connect(list_, &LayerRowList::rowsBuilt, this,
            [this] { thumbnails_->want(shownElements(*list_, *model_)); });
    buttons_ = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons_);
    buttonRow->setContentsMargins(8, 4, 8, 4);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(list_, 1);
    column->addWidget(buttons_);
    refresh();
}

QList<NormalLayerElementItem*> NormalLayerPage::rows() const {
    QList<NormalLayerElementItem*> rows;
    for (const auto& [row, widget] : list_->builtRows())
        rows.append(static_cast<NormalLayerElementItem*>(widget));
    return rows;
}

// Replaces the delete and copy buttons too, so pointers taken from deleteButton or copyButton
// before the call must not be kept.
void NormalLayerPage::refresh() {
    clearLayout(buttons_->layout());
    CanvasDelegate& canvas = product_.canvasDelegate();
    CanvasElementManager& manager = canvas.canvasElementManager();
    const int count = int(manager.elements().size());
    L::i(QStringLiteral("正常图层信息 NormalLayer Count:%1").arg(count));
    // Only the rows in view are made, from the elements as they are now.
    thumbnails_->markStale();
    // The reset reaches the list directly: it drops its rows, makes new ones and emits rowsBuilt
    // before this call returns. The pictures must therefore be marked stale beforehand, or the new
    // rows' requests would precede the marking.
    model_->resetElements(manager.elements());

    const bool anySelected = manager.isSelectedElement();
    CanvasDelegate* delegate = &canvas;
    QPointer<NormalLayerPage> self(this);
    delete_ = tooltipIconButton(
        QStringLiteral("assets/svg/canvas_delete.svg"), TQModule::delete_(),
        [delegate, self] {
            // The selection is fetched at the click, not when the button was made.
            CanvasElementManager& elements = delegate->canvasElementManager();
            elements.removeElementList(elements.getAllSelectedElement());
            if (self) emit self->changed();
        },
        anySelected);
    copy_ = tooltipIconButton(
        QStringLiteral("assets/svg/canvas_copy.svg"), TQModule::copy(),
        [delegate, self] {
            CanvasElementManager& elements = delegate->canvasElementManager();
            elements.copyElementList(elements.getAllSelectedElement(), QPointF(20, 20));
            if (self) emit self->changed();
        },
        anySelected);
    auto* buttonRow = static_cast<QHBoxLayout*>(buttons_->layout());
    buttonRow->addStretch(1);
    buttonRow->addWidget(delete_);
    buttonRow->addWidget(copy_);
    showLayoutWidgets(buttons_);
}

// Keeps neither the element nor a handler; after construction just the picture can change, through
// setThumbnail.
EngraveLayerElementItem::EngraveLayerElementItem(const QModelIndex& index, QWidget* parent)
    : QWidget(parent) {
    kindText_ = index.data(Qt::DisplayRole).toString();
    auto* rowContent = new QWidget;
    rowContent->setFixedHeight(kRowHeight);
    auto* row = new QHBoxLayout(rowContent);
    row->setContentsMargins(12, 0, 12, 0);
    row->addWidget(new QLabel(kindText_));
    row->addStretch(1);
    thumbnail_ = thumbnailLabel(index);
    if (thumbnail_) row->addWidget(thumbnail_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(rowContent);
    column->addWidget(horizontalLine());
}

void EngraveLayerElementItem::setThumbnail(const QPixmap& pixmap) {
    if (thumbnail_) thumbnail_->setPixmap(pixmap);
}

// The layout is installed once here and reused, as refresh casts and refills it. No list exists
// yet, since showType_ starts at -1.
EngraveLayerPage::EngraveLayerPage(KXProduct& product, QWidget* parent) : QWidget(parent), product_(product) {
    thumbnails_ = new LayerThumbnails(this);
    model_ = new LayerListModel(*thumbnails_, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    refresh();
}

// Opens a layer or closes the open one: with 1 shown, toggling 1 gives -1 and no list, while
// toggling 2 gives 2.
void EngraveLayerPage::toggle(EngraveLayer layer) {
    showType_ = showType_ == int(layer) ? -1 : int(layer);
    refresh();
}

QList<EngraveLayerElementItem*> EngraveLayerPage::rows() const {
    QList<EngraveLayerElementItem*> rows;
    // No list exists while no layer is open.
    if (!list_) return rows;
    for (const auto& [row, widget] : list_->builtRows())
        rows.append(static_cast<EngraveLayerElementItem*>(widget));
    return rows;
}

// Rebuilds the whole page from the project and the canvas; showType_ is kept, so an open layer
// stays open.
void EngraveLayerPage::refresh() {
    // The list going with the layout no longer follows the model.
    if (list_) disconnect(model_, nullptr, list_, nullptr);
    list_ = nullptr;
    clearLayout(layout());
    layerButtons_.clear();
    titles_.clear();
    thumbnails_->markStale();
    // Lets go of the elements held for the previous list, which matters when the page ends early
    // below. The old list must be disconnected by now, or it would lay out rows while on its way
    // out.
    model_->resetElements({});
    auto* column = static_cast<QVBoxLayout*>(layout());
    const auto& project = product_.canvasProject().projectBean;
    const auto layers = project ? project->laserOptionsList() : std::nullopt;
    // The loop below reads entries 0 to 2. With fewer, or no project, the page stays blank and
    // layerButton returns null.
    if (!layers || layers->size() < 3) {
        column->addStretch(1);
        return;
    }
    // Shown however the page ends below.
    struct ShowAtEnd {
        QWidget* page;
        ~ShowAtEnd() { showLayoutWidgets(page); }
    } showAtEnd{this};
    // The order must match the options list and the EngraveLayer values, as one index serves all
    // three.
    const QString names[] = {TQModule::line(), TQModule::fill(), TQModule::bitmap()};
    L::i(QStringLiteral("EngraveLayer _showType:%1").arg(showType_));
    QPointer<EngraveLayerPage> self(this);
    for (int i = 0; i < 3; ++i) {
        // The count is taken from the project's laser options, whereas the rows below are picked
        // by elementsOf.
        const int count = int((*layers)[i].nCount);
        const QString title = names[i] + QString::number(count);
        titles_.append(title);
        const auto layer = EngraveLayer(i);
        CanvasIconWidget* button = tooltipIconButton(
            count >= 1 ? QStringLiteral("assets/svg/canvas_visible.svg")
                       : QStringLiteral("assets/svg/canvas_invisible.svg"),
            TQModule::more(),
            [self, layer] {
                // Deferred: the button is rebuilt by what it starts.
                QMetaObject::invokeMethod(
                    self,
                    [self, layer] {
                        // toggle runs refresh, which clears the layout holding the clicked button,
                        // so it must wait until the click handler has returned.
                        if (self) self->toggle(layer);
                    },
                    Qt::QueuedConnection);
            },
            count >= 1);
        layerButtons_.append(button);
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 2, 8, 2);
        rowLayout->addWidget(button);
        rowLayout->addWidget(new QLabel(title));
        rowLayout->addStretch(1);
        column->addWidget(row);
    }
    if (showType_ < 0) {
        column->addStretch(1);
        return;
    }
    // Filled before the list exists, so the list's constructor already makes the first rows.
    model_->resetElements(LayerSort::elementsOf(product_.canvasDelegate().canvasElementManager().elements(),
                                                EngraveLayer(showType_)));
    column->addWidget(ttb());
    list_ = new LayerRowList(
        model_, kRowWithLine,
        [](const QModelIndex& index) -> QWidget* { return new EngraveLayerElementItem(index); },
        [](QWidget* row, const QModelIndex& index) {
            static_cast<EngraveLayerElementItem*>(row)->setThumbnail(
                index.data(Qt::DecorationRole).value<QPixmap>());
        });
    connect(list_, &LayerRowList::rowsBuilt, this, [this] {
        // list_ is null while refresh replaces the list, and a late signal must then find nothing
        // to do.
        if (list_) thumbnails_->want(shownElements(*list_, *model_));
    });
    // The constructor emitted rowsBuilt before anything was connected to it, so the first rows'
    // pictures are requested by hand.
    thumbnails_->want(shownElements(*list_, *model_));
    column->addWidget(list_, 1);
}

}  // namespace kx

/*
 * Lays the design page's panels over the canvas and keeps them in step with the product, the
 * selection and the layout controller. Canvas listeners and controller signals do not touch the
 * panels' content directly but queue one rebuild, which refreshes the panels, sets their
 * visibility and ends in relayout. Relayout places everything upward from the bottom edge and cuts
 * the widget's mask to the visible panels, and it also runs alone on resizes and on steps of the
 * slide animation. The property row is a separate widget that picks its rows from the controller's
 * type and the selected element, and avoids replacing a field the user is typing in.
 */
#include "design/workspace/canvas_design_layout_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_listener.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/layers/preview_layer.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "design/workspace/canvas_scale_widget.h"
#include "design/workspace/canvas_undo_widget.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_path_element.h"
#include "project/element/kx_text_element.h"
#include "project/product/kx_product.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/widget_ex/view_helpers.h"

namespace kx {

namespace {

QWidget* whitePanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    // A plain child widget paints no background of its own, so without this the white palette
    // colour would not show and the canvas would shine through.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    return panel;
}

// Hosts the host's view filling the panel.
QWidget* hostOf(QWidget* panel, QWidget* content) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the view to the layout also makes the panel its parent, which is why callers can ask
    // the host for views with a null parent. A null view leaves the panel empty.
    if (content) layout->addWidget(content);
    return panel;
}

}  // namespace

CanvasDesignPropertyLayoutWidget::CanvasDesignPropertyLayoutWidget(KXProduct& product, DesignPanels& panels,
                                                                   QWidget* parent)
    : QWidget(parent), product_(product), panels_(panels), scroll_(new QScrollArea(this)) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The row is stretched to the visible width and scrolls sideways only when its minimum width
    // is larger.
    scroll_->setWidgetResizable(true);
    // The bar shows whenever the row is wider than the window, and only then: a bar with nothing
    // to scroll takes the row's room and promises more than there is.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll_);
}

// Lists the rows in display order. In edit, one selected picture gives picture then basics,
// several selected elements give group then basics, and no selection gives basics alone because
// casts of a null element fail. The product must already hold the layout controller, since it is
// used without a check.
std::vector<PropertyRowKind> CanvasDesignPropertyLayoutWidget::rowKinds(KXProduct& product) {
    const auto controller = product.layoutControllerAs<CanvasDesignLayoutController>();
    switch (controller->showPropertyType()) {
        case DesignShowPropertyType::edit: {
            std::vector<PropertyRowKind> kinds;
            auto& elements = product.canvasDelegate().canvasElementManager();
            const ElementPtr selected = elements.selectedElement();
            // With several selected, the selected element is the selection itself, which is a group.
            if (elements.selectedElementCount() > 1 ||
                std::dynamic_pointer_cast<ElementGroupPainter>(selected)) {
                kinds.push_back(PropertyRowKind::group);
            }
            if (std::dynamic_pointer_cast<KXImageElement>(selected)) {
                kinds.push_back(PropertyRowKind::picture);
            } else if (std::dynamic_pointer_cast<KXPathElement>(selected)) {
                kinds.push_back(PropertyRowKind::path);
            } else if (std::dynamic_pointer_cast<KXTextElement>(selected)) {
                kinds.push_back(PropertyRowKind::text);
            }
            kinds.push_back(PropertyRowKind::basics);
            return kinds;
        }
        case DesignShowPropertyType::shape:
            return {PropertyRowKind::shape};
        case DesignShowPropertyType::variableText:
            return {PropertyRowKind::variableText};
        case DesignShowPropertyType::none:
            break;
    }
    return {PropertyRowKind::basics};
}

// Without force, nothing happens while the kinds and the selected element stay the same. With
// force the rows are made anew so that their fields show current values, except while the keyboard
// is inside them. A changed selection or kind replaces the rows even then.
void CanvasDesignPropertyLayoutWidget::rebuild(bool force) {
    const auto kinds = rowKinds(product_);
    // Kept only as an identity to compare with the next rebuild; it is never dereferenced.
    const void* selected = product_.canvasDelegate().canvasElementManager().selectedElement().get();
    const bool changed = kinds != kinds_ || selected != selected_;
    if (!changed && !force) return;
    // Rebuilding under the user's typing would throw the typed text away.
    if (!changed && content_ && content_->isAncestorOf(QApplication::focusWidget())) return;
    kinds_ = kinds;
    selected_ = selected;
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    for (PropertyRowKind kind : kinds_) {
        // The host may return no view for a kind, and that row is then left out.
        if (QWidget* view = panels_.propertyRow(product_, kind, content)) row->addWidget(view);
    }
    row->addStretch(1);
    // The rows of another selection hold other fields: the keys go back to the canvas rather than
    // to a field that is gone.
    const bool hadFocus = content_ && content_->isAncestorOf(QApplication::focusWidget());
    // Setting a new widget on a scroll area deletes the one it holds at once. Taking the old one
    // out first leaves its deletion to the event loop, so a rebuild set off from one of its own
    // fields does not destroy that field while its code is still running.
    if (content_) content_->deleteLater();
    scroll_->takeWidget();
    scroll_->setWidget(content);
    content_ = content;
    if (hadFocus) DialogHost::giveFocusHome(this);
}

// The order matters: the controller goes into the product before any panel is built, because
// panels look it up there while they are constructed. The listener and signals are connected next,
// then the panels are created in stacking order, and a direct rebuild gives the first layout
// without waiting for the event loop.
CanvasDesignLayoutWidget::CanvasDesignLayoutWidget(KXProduct& product, const DesignHost& host,
                                                   QWidget* parent)
    : QWidget(parent), product_(product), host_(host) {
    // The callback stays in the product after this widget is gone, so it holds a guarded pointer
    // and does nothing once the widget is destroyed.
    QPointer<CanvasDesignLayoutWidget> self(this);
    product_.refreshParent = [self] {
        if (self) self->scheduleRebuild();
    };
    auto& delegate = product_.canvasDelegate();
    controller_ = std::make_shared<CanvasDesignLayoutController>(delegate, host_.dialogs);
    product_.setLayoutController(controller_);

    listener_ = std::make_shared<CanvasListener>();
    listener_->onCanvasUnitChanged = [this](const IUnit*, const IUnit*) { scheduleRebuild(); };
    listener_->onCanvasElementPropertyChanged = [this](const ElementPtr&, const PropertyValue&,
                                                       const PropertyValue&,
                                                       PropertyType) { scheduleRebuild(); };
    listener_->onCanvasElementListChanged = [this](const ElementList&, const ElementList&, const ElementList&,
                                                   UndoType) { scheduleRebuild(); };
    listener_->onCanvasElementSelectChanged = [this](const std::shared_ptr<ElementSelectComponent>&,
                                                     const ElementList&, const ElementList& newList) {
        // An emptied selection slides the property panel away. Any other selection brings up the
        // edit rows, also when shape or variable text was showing.
        if (newList.empty()) {
            controller_->hidePropertyLayoutWidget();
        } else {
            controller_->toggleShowPropertyType(DesignShowPropertyType::edit);
        }
        scheduleRebuild();
    };
    listener_->onCanvasEventChanged = [this](const PointerEvent&) { onPointerEvent(); };
    delegate.addCanvasListener(listener_);

    auto* c = controller_.get();
    // Another kind of property panel ends the image filter, and closing an open filter records its
    // undo step. With no filter open the call changes nothing.
    connect(c, &CanvasDesignLayoutController::showPropertyTypeChanged, this, [this] {
        controller_->setIsShowImageFilter(0);
        scheduleRebuild();
    });
    for (auto signal : {&CanvasDesignLayoutController::isShowLayerPanelChanged,
                        &CanvasDesignLayoutController::isShowImageFilterChanged,
                        &CanvasDesignLayoutController::isShowScalePanelChanged,
                        &CanvasDesignLayoutController::isShowPreviewPanelChanged}) {
        connect(c, signal, this, &CanvasDesignLayoutWidget::scheduleRebuild);
    }
    // Steps of the slide only move the panels; rebuilding the rows on each step would recreate
    // their fields many times in 300 ms.
    connect(&c->propertyLayoutController(), &QVariantAnimation::valueChanged, this,
            &CanvasDesignLayoutWidget::relayout);

    // Lowest first: later panels lie on top.
    scale_ = new CanvasScaleWidget(product_, this);
    auto* rightRow = new QWidget();
    auto* rightLayout = new QHBoxLayout(rightRow);
    rightLayout->setContentsMargins(4, 0, 4, 0);
    rightLayout->setSpacing(0);
    auto* undo = new CanvasUndoWidget(delegate, rightRow);
    quick_ = new CanvasQuickOperationWidget(delegate, rightRow);
    rightLayout->addWidget(undo);
    rightLayout->addWidget(quick_);
    rightCard_ = WidgetEx::shadowRadius(rightRow);
    rightCard_->setParent(this);
    shadow_ = btt();
    shadow_->setParent(this);
    shadow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    property_ = new CanvasDesignPropertyLayoutWidget(product_, host_.panels, this);
    basics_ = hostOf(new QWidget(this), host_.panels.basicsBar(product_, nullptr));
    basics_->setObjectName(QStringLiteral("basicsBar"));
    layer_ = hostOf(new QWidget(this), host_.panels.layerPanel(product_, nullptr));
    layer_->setObjectName(QStringLiteral("layerPanel"));
    preview_ = new PreviewLayer(product_, host_.dialogs, host_.engraver, this);
    rebuild();
}

// The listener's callbacks hold a bare pointer to this widget, and the canvas delegate belongs to
// the product, which can outlive it.
CanvasDesignLayoutWidget::~CanvasDesignLayoutWidget() {
    product_.canvasDelegate().removeCanvasListener(listener_);
}

// Height of the filter card for a filter code; codes not listed get 72. Relayout shifts everything
// above the card by this amount, so a filter whose controls need more room must be listed here.
int CanvasDesignLayoutWidget::filterCardHeight(int code) {
    switch (code) {
        case 3:
        case 5:
        case 7:
        case 8:
            return 104;
        case 4:
            return 40;
        default:
            return 72;
    }
}

// Places the layer column against the right edge from the top. Its height is limited by both the
// area and the screen: an area 800 high on a screen of 900 gives 770, and a screen under 130 gives
// 0 rather than a negative height.
QRect CanvasDesignLayoutWidget::layerColumnRect(const QSize& area, int screenHeight) {
    const int width = std::min(area.width(), layerPanelMaxWidth);
    const int height = std::max(0, std::min(area.height(), screenHeight - 130));
    return QRect(area.width() - width, 0, width, height);
}

// Follows the flag and not the animated value, so the side panels take their final height at once
// while the property panel is still sliding.
int CanvasDesignLayoutWidget::panelBottomInset() const {
    return controller_->isShowPropertyLayout() ? 2 * barHeight : barHeight;
}

// Any pointer event on the canvas closes the layer, filter and scale panels; the preview panel
// stays. Closing the filter this way records its undo step like any other close.
void CanvasDesignLayoutWidget::onPointerEvent() {
    const bool anyOpen = controller_->getIsShowLayerPanel() != 0 ||
                         controller_->getIsShowImageFilter() != 0 || controller_->getIsShowScalePanel() != 0;
    if (!anyOpen) return;
    if (controller_->getIsShowLayerPanel() != 0) controller_->setIsShowLayerPanel(0);
    if (controller_->getIsShowImageFilter() != 0) controller_->setIsShowImageFilter(0);
    if (controller_->getIsShowScalePanel() != 0) controller_->setIsShowScalePanel(0);
    scheduleRebuild();
}

// Merges a burst of changes into one rebuild after the current event is done. If rebuild runs
// directly in the meantime it clears the flag, and the waiting timer then does nothing. The timer
// is bound to this widget, so it does not fire after its destruction.
void CanvasDesignLayoutWidget::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (rebuildPending_) rebuild();
    });
}

void CanvasDesignLayoutWidget::rebuild() {
    rebuildPending_ = false;
    ++rebuildCount_;
    const int code = controller_->getIsShowImageFilter();
    const bool showFilter = code != 0 && controller_->isShowPropertyType(DesignShowPropertyType::edit);
    // The card survives a rebuild as long as its code is unchanged, so the host's controls in it
    // keep their state. Going from 3 to 5 replaces it, and leaving the edit type removes it.
    if (!showFilter || code != filterCode_) {
        if (filterCard_) retireWidget(filterCard_);
        filterCard_ = nullptr;
        filterCode_ = 0;
    }
    if (showFilter && !filterCard_) {
        filterCode_ = code;
        auto* panel = hostOf(whitePanel(nullptr), host_.panels.imageFilterAdjustment(product_, nullptr));
        filterCard_ = WidgetEx::shadowRadius(panel);
        filterCard_->setObjectName(QStringLiteral("filterCard"));
        filterCard_->setParent(this);
        // A new child lands on top of its siblings; this puts the card below the property row and
        // the panels created after it.
        filterCard_->stackUnder(property_);
        // A child added to a parent that is already visible stays hidden until it is shown.
        filterCard_->show();
    }
    // Forced, because a property can change while the selection and the kinds stay the same, and
    // the fields must show the new value.
    property_->rebuild(true);
    scale_->rebuild();
    quick_->rebuild();
    // Hidden with the keyboard inside, a panel would pass it to the next widget of the window: a
    // number field of the property row, which then swallows the canvas's hot keys.
    const auto showPanel = [this](QWidget* panel, bool show) {
        if (!show && panel->isVisible() && panel->isAncestorOf(QApplication::focusWidget()))
            DialogHost::giveFocusHome(this);
        panel->setVisible(show);
    };
    showPanel(layer_, controller_->getIsShowLayerPanel() != 0);
    showPanel(preview_, controller_->getIsShowPreviewPanel() != 0);
    preview_->rebuild();
    // Comes last, because the mask depends on which panels are visible and the positions depend on
    // their refreshed size hints.
    relayout();
}

void CanvasDesignLayoutWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// A panel whose content changed size (the zoom text, its preset list) asks here to be placed anew,
// so it never keeps a box made for its old content.
bool CanvasDesignLayoutWidget::event(QEvent* event) {
    // Relayout stores the hints it used, so a request that changes neither size is ignored and
    // placing the panels cannot set off an endless round of requests. The pointers are checked
    // because events can arrive before the constructor has made both panels.
    if (event->type() == QEvent::LayoutRequest && scale_ && rightCard_ &&
        (scale_->sizeHint() != placedScaleHint_ || rightCard_->sizeHint() != placedRightHint_))
        relayout();
    return QWidget::event(event);
}

// Stacks from the bottom edge upward, with y as the top of what has been placed so far: basics
// bar, property panel, filter card, shadow, then the scale and right-hand cards standing 4 above
// it. With filter code 3 showing, the shadow and both cards sit 104 higher than without a filter.
// The layer and preview panels hang from the top and do not use y.
void CanvasDesignLayoutWidget::relayout() {
    const int w = width();
    const int h = height();
    int y = h - barHeight;
    basics_->setGeometry(0, y, w, barHeight);
    const double value = controller_->propertyLayoutController().currentValue().toDouble();
    // The animation value scales the height: at 0.5 the panel is half out, and at 0 it is hidden
    // and so drops out of the mask.
    const int propertyHeight = int(std::lround(CanvasDesignPropertyLayoutWidget::panelHeight * value));
    y -= propertyHeight;
    property_->setGeometry(0, y, w, propertyHeight);
    property_->setVisible(propertyHeight > 0);
    if (filterCard_) {
        const int cardHeight = filterCardHeight(filterCode_);
        y -= cardHeight;
        filterCard_->setGeometry(0, y, std::min(filterCardMaxWidth, w), cardHeight);
    }
    const int shadowHeight = shadow_->sizeHint().height() > 0 ? shadow_->sizeHint().height() : 10;
    y -= shadowHeight;
    shadow_->setGeometry(0, y, w, shadowHeight);
    const QSize scaleSize = scale_->sizeHint();
    placedScaleHint_ = scaleSize;
    scale_->setGeometry(8, y - scaleSize.height() - 4, scaleSize.width(), scaleSize.height());
    const QSize rightSize = rightCard_->sizeHint();
    placedRightHint_ = rightSize;
    rightCard_->setGeometry(w - rightSize.width() - 8, y - rightSize.height() - 4, rightSize.width(),
                            rightSize.height());

    const int inset = panelBottomInset();
    const QScreen* screen = this->screen();
    layer_->setGeometry(
        layerColumnRect(QSize(w, std::max(0, h - inset)), screen ? screen->availableGeometry().height() : h));
    preview_->setGeometry(w - previewWidth, 0, previewWidth, std::max(0, h - inset));

    // Only the panels take the pointer; everywhere else it reaches the canvas below.
    QRegion region;
    for (QWidget* child :
         {static_cast<QWidget*>(scale_), rightCard_, filterCard_, static_cast<QWidget*>(property_), basics_,
          layer_, static_cast<QWidget*>(preview_)}) {
        // Asks about visibility relative to this widget, so the mask is already right before the
        // window itself is shown.
        if (child && child->isVisibleTo(this)) region += child->geometry();
    }
    // An empty region would remove the mask and let this widget take the pointer over the whole
    // canvas, so a single pixel stands in when no panel is visible.
    setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
}

}  // namespace kx

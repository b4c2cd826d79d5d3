/*
 * Builds a fixed-height bar once, in its constructor: the add widgets, a separator and the
 * chrome's triggers share one row inside a scroll area. Later behaviour belongs to those child
 * widgets, which Qt's parent ownership deletes along with the bar.
 */
#include "design/content/canvas_design_basics_layout_widget.h"

#include <QHBoxLayout>
#include <QScrollArea>

#include "design/content/basics_add_buttons.h"
#include "design/content/content_views.h"
#include "design/host/design_dialogs.h"
#include "design/host/design_panels.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "project/product/kx_product.h"

namespace kx {

CanvasDesignBasicsLayoutWidget::CanvasDesignBasicsLayoutWidget(KXProduct& product, DesignPanels& panels,
                                                               DesignDialogs& dialogs, QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(kHeight);
    // A QWidget subclass paints a style sheet background only with this attribute. Selecting by
    // object name keeps the colour from spreading to the children.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("basicsBar"));
    setStyleSheet(QStringLiteral("#basicsBar { background: #FFF8F1; }"));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("basicsBarRow"));
    content->setStyleSheet(QStringLiteral("#basicsBarRow { background: transparent; }"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    CanvasDelegate& canvas = product.canvasDelegate();
    row->addWidget(new AddImageWidget(canvas, dialogs));
    row->addWidget(new AddTextWidget(canvas));
    row->addWidget(new AddMaterialWidget(canvas, dialogs));
    try {
        row->addWidget(new AddShapeWidget(*product.layoutControllerAs<CanvasDesignLayoutController>()));
    } catch (const std::exception&) {
        // Without a design layout there is no shape panel to open.
    }
    row->addWidget(new AddDoodleWidget(product, dialogs));
    row->addWidget(verticalSeparator());
    for (QWidget* trigger : panels.chromeTriggers(product))
        if (trigger) row->addWidget(trigger);
    // In a window wider than the row, the stretch takes the spare width and the buttons stay
    // together at the left.
    row->addStretch(1);

    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    // A resizable scroll area fits its content to the viewport, and this minimum stops it from
    // squeezing the buttons. A row of 700 in a viewport of 500 stays 700 wide and scrolls by 200.
    // The hint is read once, so everything must already be in the row.
    content->setMinimumWidth(content->sizeHint().width());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
}

}  // namespace kx

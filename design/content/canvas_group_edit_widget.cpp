#include "design/content/canvas_group_edit_widget.h"

#include <QHBoxLayout>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/content/content_views.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/workspace/design_host.h"
#include "project/element/kx_path_element.h"
#include "project/element/kx_text_element.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

CanvasGroupEditWidget::CanvasGroupEditWidget(KXProduct& product, DesignHost& host, QWidget* parent)
    : PropertyRowWidget(product.canvasDelegate(), parent), product_(product), host_(host) {
    rebuild();
}

void CanvasGroupEditWidget::build(QHBoxLayout* row) {
    CanvasDelegate* delegate = &canvasDelegate();
    CanvasElementManager& manager = delegate->canvasElementManager();
    const ElementList selected = manager.getAllSelectedElement();
    const int count = int(selected.size());
    const bool oneGroup = count == 1 && std::dynamic_pointer_cast<ElementGroupPainter>(selected.front());
    const bool onlyPathsAndTexts =
        count > 0 && std::all_of(selected.begin(), selected.end(), [](const ElementPtr& element) {
            return std::dynamic_pointer_cast<KXPathElement>(element) ||
                   std::dynamic_pointer_cast<KXTextElement>(element);
        });
    QPointer<CanvasGroupEditWidget> self(this);
    KXProduct* product = &product_;
    DesignHost* host = &host_;

    if (onlyPathsAndTexts) {
        row->addWidget(iconButton(
            QStringLiteral("assets/svg/merge_union.svg"), TQModule::merge(),
            [self, product, host] {
                if (self) host->openMergeDialog(self, *product);
            },
            count >= 2));
    }
    row->addWidget(iconButton(
        QStringLiteral("assets/svg/canvas_group.svg"), TQModule::group(),
        [delegate] {
            CanvasElementManager& elements = delegate->canvasElementManager();
            elements.groupElement(elements.getAllSelectedElement());
        },
        !oneGroup));
    row->addWidget(iconButton(
        QStringLiteral("assets/svg/canvas_ungroup.svg"), TQModule::ungroup(),
        [delegate] {
            CanvasElementManager& elements = delegate->canvasElementManager();
            elements.ungroupElement(elements.selectedElement());
        },
        oneGroup));
    row->addWidget(verticalSeparator());
    row->addWidget(iconButton(
        QStringLiteral("assets/svg/canvas_align.svg"), TQModule::align(),
        [self, delegate, host] {
            if (self) host->openAlignDialog(self, *delegate);
        },
        count >= 2));
    row->addWidget(iconButton(
        QStringLiteral("assets/svg/canvas_average.svg"), TQModule::average(),
        [self, delegate, host] {
            if (self) host->openAverageDialog(self, *delegate);
        },
        count >= 2));
    row->addWidget(verticalSeparator());
}

}  // namespace kx

/*
 * Builds the row of buttons that act on several selected elements or on one group. Which buttons
 * appear and which are enabled is settled from the selection at build time, so the row has to be
 * built again when the selection changes. Group and ungroup go straight to the element manager,
 * while merge, align and average are passed on to DesignDialogs with this widget as their context.
 */
#include "design/content/canvas_group_edit_widget.h"

#include <QHBoxLayout>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_select_component.h"
#include "design/content/content_views.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/host/design_dialogs.h"
#include "foundation/util/kind_cast.h"
#include "project/element/kx_path_element.h"
#include "project/element/kx_text_element.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

CanvasGroupEditWidget::CanvasGroupEditWidget(KXProduct& product, DesignDialogs& dialogs, QWidget* parent)
    : PropertyRowWidget(product.canvasDelegate(), parent), product_(product), dialogs_(dialogs) {
    // The first rebuild waits until product_ and dialogs_ are bound, because build() reads both.
    // From the base constructor a virtual call would not reach this override.
    rebuild();
}

void CanvasGroupEditWidget::build(QHBoxLayout* row) {
    CanvasDelegate* delegate = &canvasDelegate();
    CanvasElementManager& manager = delegate->canvasElementManager();
    // Read in place: the row is built again after every edit of a selection of any size.
    const ElementList& selected = manager.elementSelectComponent()->children();
    const int count = int(selected.size());
    // The count is tested first, so front() is not touched on an empty selection. The result
    // drives the group and ungroup buttons in opposite ways: one group enables ungroup, three
    // loose elements enable group.
    const bool oneGroup = count == 1 && selected.front()->groupMembers();
    // std::all_of is true for an empty range, so the count test keeps merge out of the row when
    // nothing is selected. A path and a text show the button; adding a picture removes it.
    const bool onlyPathsAndTexts =
        count > 0 && std::all_of(selected.begin(), selected.end(), [](const ElementPtr& element) {
            return kindCast<const KXPathElement>(element.get()) ||
                   kindCast<const KXTextElement>(element.get());
        });
    // The QPointer turns null when this widget is deleted, and the dialog callbacks test it. The
    // product and dialogs are held as plain pointers and must outlive the row.
    QPointer<CanvasGroupEditWidget> self(this);
    KXProduct* product = &product_;
    DesignDialogs* dialogs = &dialogs_;

    if (onlyPathsAndTexts) {
        row->addWidget(iconButton(
            QStringLiteral("assets/svg/merge_union.svg"), TQModule::merge(),
            [self, product, dialogs] {
                if (self) dialogs->openMergeDialog(self, *product);
            },
            count >= 2));
    }
    row->addWidget(iconButton(
        QStringLiteral("assets/svg/canvas_group.svg"), TQModule::group(),
        [delegate] {
            CanvasElementManager& elements = delegate->canvasElementManager();
            // The selection is read again at the click instead of being captured when the row was
            // built.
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
        [self, delegate, dialogs] {
            if (self) dialogs->openAlignDialog(self, *delegate);
        },
        count >= 2));
    row->addWidget(iconButton(
        QStringLiteral("assets/svg/canvas_average.svg"), TQModule::average(),
        [self, delegate, dialogs] {
            if (self) dialogs->openAverageDialog(self, *delegate);
        },
        count >= 2));
    row->addWidget(verticalSeparator());
}

}  // namespace kx

/*
 * Connects the content widgets to the design frame by filling function tables.
 * installContentSlots() just stores functions in the shared DesignSlots and ContentHooks; widgets
 * and dialogs are made later, when the frame or a panel calls them. propertyRow() picks a row by
 * kind, and editText() turns the callbacks of the add-text dialog into a future.
 */
#include "design/content/content_slots.h"

#include <QPromise>

#include "design/content/add_text_dialog.h"
#include "design/content/canvas_basics_edit_widget.h"
#include "design/content/canvas_design_basics_layout_widget.h"
#include "design/content/canvas_design_layer_widget.h"
#include "design/content/canvas_group_edit_widget.h"
#include "design/content/canvas_path_edit_widget.h"
#include "design/content/content_hooks.h"
#include "design/content/setting_dialog.h"
#include "design/content/shape_property_widget.h"
#include "design/editing/canvas_picture_edit_widget.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "design/workspace/canvas_trigger_widgets.h"
#include "design/workspace/design_slots.h"
#include "project/product/kx_product.h"
#include "ui_kit/dialog/dialog_page_route.h"

namespace kx {

namespace {

QWidget* propertyRow(KXProduct& product, PropertyRowKind kind, QWidget* parent) {
    // The path, text and basics rows dereference this, so those kinds need the product to hold a
    // layout controller of this type.
    auto controller = product.layoutControllerAs<CanvasDesignLayoutController>();
    QWidget* row = nullptr;
    switch (kind) {
        case PropertyRowKind::group:
            row = new CanvasGroupEditWidget(product);
            break;
        case PropertyRowKind::picture:
            row = new CanvasPictureEditWidget(product);
            break;
        case PropertyRowKind::path:
            row = new CanvasPathEditWidget(*controller);
            break;
        case PropertyRowKind::text:
            row = new CanvasTextEditWidget(*controller);
            break;
        case PropertyRowKind::basics:
            row = new CanvasBasicsEditWidget(*controller);
            break;
        case PropertyRowKind::shape:
            row = new ShapePropertyWidget(product.canvasDelegate());
            break;
        case PropertyRowKind::variableText:
            row = new VariableTextPropertyWidget();
            break;
    }
    // A kind outside the cases leaves row null, and null is returned. Setting the parent hides a
    // widget in Qt, so the row has to be shown by a layout or by the caller.
    if (row) row->setParent(parent);
    return row;
}

// Bridges two callbacks, confirm and close, into one future. Closing without confirming gives a
// finished future whose result is an empty optional, not a cancelled one.
QFuture<std::optional<QVariantMap>> editText(QWidget* context, CanvasDelegate& canvas, const QString& text,
                                             qint64 mtype) {
    // Held by a shared pointer because QPromise can be moved but not copied, while the answer
    // function is copied into both callbacks.
    auto promise = std::make_shared<QPromise<std::optional<QVariantMap>>>();
    promise->start();
    // Shared for the same reason: each copy of the answer function must see the same flag. After a
    // confirm, the close that follows finds it set and returns, so no second result is added.
    auto answered = std::make_shared<bool>(false);
    auto answer = [promise, answered](std::optional<QVariantMap> result) {
        if (*answered) return;
        *answered = true;
        promise->addResult(std::move(result));
        promise->finish();
    };
    DialogPageRoute* route = AddTextDialog::show(context, canvas, int(mtype), text,
                                                 [answer](const QVariantMap& result) { answer(result); });
    // Without a route no closed signal will come, so an empty answer is given at once. Otherwise
    // the route is also the context of the connection, which ends when the route is destroyed.
    if (!route) {
        answer(std::nullopt);
    } else {
        // Confirm answers first; any other way of closing answers none.
        QObject::connect(route, &DialogPageRoute::closed, route, [answer] { answer(std::nullopt); });
    }
    return promise->future();
}

}  // namespace

// Has to run before the frame asks for its bars and panels. The stored functions capture nothing
// and get the product with each call, so they do not tie the tables to one product; a second run
// stores the same functions again.
void installContentSlots() {
    DesignSlots& frame = designSlots();
    frame.basicsBar = [](KXProduct& product, QWidget* parent) -> QWidget* {
        auto* bar = new CanvasDesignBasicsLayoutWidget(product);
        bar->setParent(parent);
        return bar;
    };
    frame.propertyRow = propertyRow;
    frame.layerPanel = [](KXProduct& product, QWidget* parent) -> QWidget* {
        auto* panel = new CanvasDesignLayerWidget(product);
        panel->setParent(parent);
        return panel;
    };
    frame.settingDialog = [](KXProduct& product, QWidget* context) { SettingDialog::show(context, product); };
    frame.addTextDialog = editText;

    ContentHooks& hooks = ContentHooks::instance();
    // Makes three new buttons without a parent on every call; the caller has to place them.
    hooks.chromeTriggers = [](KXProduct& product) -> QList<QWidget*> {
        auto controller = product.layoutControllerAs<CanvasDesignLayoutController>();
        return {new CanvasEditTriggerWidget(controller), new CanvasLayerTriggerWidget(controller),
                new CanvasSettingTriggerWidget(product)};
    };
    hooks.askOversize = [](QWidget* context, std::function<void(std::optional<bool>)> answer) {
        // The slot is looked up when the question is asked, so it may be filled after this
        // installation. While it is empty the answer function is not called.
        if (const auto& ask = designSlots().askOversize) ask(context, std::move(answer));
    };
}

}  // namespace kx

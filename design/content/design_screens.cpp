/*
 * Makes the widgets of the design page and opens its dialogs from one object. Several of the
 * widgets receive this object back, so a press in a row or bar returns here and is forwarded to
 * the dialog concerned. CanvasGroupEditWidget stores the reference, so this object has to outlive
 * the widgets it hands itself to. Three methods return futures instead, because their answers
 * arrive after the call.
 */
#include "design/content/design_screens.h"

#include <QCoreApplication>
#include <QPromise>

#include "design/content/add_text_dialog.h"
#include "design/content/canvas_basics_edit_widget.h"
#include "design/content/canvas_design_basics_layout_widget.h"
#include "design/content/canvas_design_layer_widget.h"
#include "design/content/canvas_group_edit_widget.h"
#include "design/content/canvas_path_edit_widget.h"
#include "design/content/canvas_text_edit_widget.h"
#include "design/content/setting_dialog.h"
#include "design/content/shape_property_widget.h"
#include "design/doodle/doodle_dialog.h"
#include "design/editing/arrangement_dialogs.h"
#include "design/editing/canvas_picture_edit_widget.h"
#include "design/editing/image_filter_adjustment_widget.h"
#include "design/editing/merge_dialog.h"
#include "design/editing/text_property_dialogs.h"
#include "design/layers/engraveing_layer.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "design/workspace/canvas_trigger_widgets.h"
#include "foundation/platform/file_picker.h"
#include "project/product/kx_product.h"
#include "ui_kit/dialog/dialog_page_route.h"

namespace kx {

QWidget* DesignScreens::basicsBar(KXProduct& product, QWidget* parent) {
    // Passed twice because the bar takes two collaborators and this object serves as both.
    return new CanvasDesignBasicsLayoutWidget(product, *this, *this, parent);
}

// Makes the row for one kind of selection. The group row gets this object for its dialogs, while
// the text row takes its dialogs from the controller.
QWidget* DesignScreens::propertyRow(KXProduct& product, PropertyRowKind kind, QWidget* parent) {
    // Dereferenced for the path, text and basics rows, which therefore need a layout controller of
    // this type in the product.
    auto controller = product.layoutControllerAs<CanvasDesignLayoutController>();
    QWidget* row = nullptr;
    // There is no default case, so compilers that check enum switches can warn when a new kind has
    // no row.
    switch (kind) {
        case PropertyRowKind::group:
            row = new CanvasGroupEditWidget(product, *this);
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
    // Some rows are built without a parent and get it here. Qt hides a widget when its parent is
    // set, so it still has to be shown.
    if (row) row->setParent(parent);
    return row;
}

QWidget* DesignScreens::layerPanel(KXProduct& product, QWidget* parent) {
    return new CanvasDesignLayerWidget(product, *this, parent);
}

QWidget* DesignScreens::imageFilterAdjustment(KXProduct& product, QWidget* parent) {
    return new ImageFilterAdjustmentWidget(product, parent);
}

// The buttons come without a parent, and the caller has to place them. The setting button alone
// gets this object, which it needs to open the setting sheet; the other two work through the
// controller.
QList<QWidget*> DesignScreens::chromeTriggers(KXProduct& product) {
    auto controller = product.layoutControllerAs<CanvasDesignLayoutController>();
    return {new CanvasEditTriggerWidget(controller), new CanvasLayerTriggerWidget(controller),
            new CanvasSettingTriggerWidget(product, *this)};
}

void DesignScreens::openArrangeDialog(QWidget* context, CanvasDelegate& canvas) {
    ArrangeDialog::open(context, canvas);
}

void DesignScreens::openAlignDialog(QWidget* context, CanvasDelegate& canvas) {
    AlignDialog::open(context, canvas);
}

void DesignScreens::openAverageDialog(QWidget* context, CanvasDelegate& canvas) {
    AverageDialog::open(context, canvas);
}

// Takes the whole product and not just the canvas, so its signature differs from the other dialogs
// of the group row.
void DesignScreens::openMergeDialog(QWidget* context, KXProduct& product) {
    MergeDialog::open(context, product);
}

// The text row reaches this and the next three dialogs through one type of member pointer, so
// their signatures have to stay alike.
void DesignScreens::openTextFontsDialog(QWidget* context, CanvasDelegate& canvas) {
    TextFontsDialog::open(context, canvas);
}

void DesignScreens::openTextStyleDialog(QWidget* context, CanvasDelegate& canvas) {
    TextStyleDialog::open(context, canvas);
}

void DesignScreens::openTextAlignDialog(QWidget* context, CanvasDelegate& canvas) {
    TextAlignDialog::open(context, canvas);
}

void DesignScreens::openTextCurvatureDialog(QWidget* context, CanvasDelegate& canvas) {
    TextCurvatureDialog::open(context, canvas);
}

void DesignScreens::settingDialog(KXProduct& product, QWidget* context) {
    SettingDialog::show(context, product);
}

// Opens the add-text dialog and returns a future for its result. The mtype is narrowed to int on
// the way, so it has to fit that range.
QFuture<std::optional<QVariantMap>> DesignScreens::addTextDialog(QWidget* context, CanvasDelegate& canvas,
                                                                 const QString& text, qint64 mtype) {
    // QPromise cannot be copied, but the callbacks can be, so they share it through a pointer.
    // This also keeps it alive after the method returns.
    auto promise = std::make_shared<QPromise<std::optional<QVariantMap>>>();
    promise->start();
    // One flag for all copies of the answer function. A confirm sets it and delivers the map; the
    // closed signal that follows then stops at the test instead of adding an empty result.
    auto answered = std::make_shared<bool>(false);
    auto answer = [promise, answered](std::optional<QVariantMap> result) {
        if (*answered) return;
        *answered = true;
        // An empty optional is added as a result like any other, so a reader tells a dismissed
        // dialog by the value and not by a cancelled future.
        promise->addResult(std::move(result));
        promise->finish();
    };
    DialogPageRoute* route = AddTextDialog::show(context, canvas, int(mtype), text,
                                                 [answer](const QVariantMap& result) { answer(result); });
    // With no route there is nothing that could emit closed, so the future is finished here with
    // an empty answer.
    if (!route) {
        answer(std::nullopt);
    } else {
        // Confirm answers first; any other way of closing answers none.
        QObject::connect(route, &DialogPageRoute::closed, route, [answer] { answer(std::nullopt); });
    }
    return promise->future();
}

// Wraps the single callback of the doodle page in a future. With one callback, no flag for a
// second answer is kept.
QFuture<std::optional<QByteArray>> DesignScreens::showDoodleDialog(QWidget* context) {
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    promise->start();
    QFuture<std::optional<QByteArray>> drawn = promise->future();
    // The callback owns a share of the promise. If it is dropped without being called, the last
    // share goes with it and QPromise cancels the future.
    openDoodleDialog(context, [promise](std::optional<QByteArray> png) {
        promise->addResult(std::move(png));
        promise->finish();
    });
    return drawn;
}

QFuture<QStringList> DesignScreens::pickFiles(QWidget*) {
    // The qualifier is needed because inside the class the plain name finds this method and not
    // the free function. The continuation runs in the application object's thread, so callers get
    // the list there.
    return kx::pickFiles(FileType::any)
        .then(QCoreApplication::instance(), [](const std::optional<FilePickerResult>& result) {
            // The picker gives at most one file: a choice becomes a list of one path, a dismissed
            // picker an empty list.
            return result ? QStringList{result->path} : QStringList{};
        });
}

// Passes this object along as well, so the layer can open dialogs through it and must not outlive
// it.
void DesignScreens::openEngraveingLayer(KXProduct& product, QWidget* context, DesignEngraverLink& engraver) {
    showEngraveingLayer(context, product, *this, engraver);
}

}  // namespace kx

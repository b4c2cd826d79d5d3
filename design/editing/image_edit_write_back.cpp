/*
 * Puts the picture that the crop or eraser screen hands back into its image element and makes the
 * change undoable. openCropper and openEraser check the element and show the screen; both screens
 * report through submit, which takes the state before, swaps the picture, has the element derived
 * anew and adds the undo step when that work ends, well or badly. While it waits, submit's
 * callback holds the element weakly.
 */
#include "design/editing/image_edit_write_back.h"

#include <QPointer>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "design/editing/image_cropper_screen.h"
#include "design/editing/image_edit_eraser_screen.h"
#include "foundation/config/overlays.h"
#include "foundation/log/l.h"
#include "foundation/util/image_ex.h"
#include "project/element/kx_image_element.h"
#include "project/product/kx_product.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::ImageEditWriteBack {

QFuture<void> submit(const std::shared_ptr<KXImageElement>& element, const QImage& picture,
                     CanvasDelegate* canvasDelegate, TqNativeImageHandle* nativeApi, const QString& logLine) {
    L::i(logLine);
    // This state has to be taken before the assignment below; taken later it would already hold
    // the edited picture, and undo would have nothing to go back to.
    const auto before = element->createStateStack();
    element->originalImage = picture;
    QPointer<CanvasDelegate> delegate(canvasDelegate);
    std::weak_ptr<KXImageElement> weak = element;
    // Runs when the re-filtering is over. By then the element or the canvas may be gone, and there
    // is nothing left to record. The state after is read here, not earlier, so that it includes
    // what the re-filtering changed.
    const auto record = [weak, delegate, before] {
        auto self = weak.lock();
        if (!self || !delegate) return;
        delegate->canvasUndoManager().addUntoState(before, self->createStateStack());
    };
    // UndoType::none keeps this call from adding a step beside the one that record() adds.
    return element
        ->wrapChangeElementBeanAction(
            // A picture text in the record would be read back over the edited picture; the edited
            // picture is the source now and is saved as the project's own file.
            [](ElementBean& bean) { bean.imageOriginal.reset(); },
            {.parseOriginData = true, .parseCacheData = true, .nativeApi = nativeApi}, UndoType::none)
        .then(QtFuture::Launch::Sync, record)
        .onFailed([record](const std::exception& error) {
            // The picture has changed even when its filter failed; undo must still bring it back.
            L::w(QStringLiteral("图片编辑后重新滤镜失败:") + QString::fromUtf8(error.what()));
            record();
        });
}

void openCropper(QWidget* context, KXProduct& product, const ElementPtr& element) {
    auto image = std::dynamic_pointer_cast<KXImageElement>(element);
    if (!image) {
        toastBlur(TQModule::magicWandImageNull());
        return;
    }
    std::optional<QByteArray> bytes = ImageEx::toBytes(image->originalImage);
    // The screen's callback keeps the element alive but borrows the product, which has to outlive
    // the screen.
    KXProduct* productRef = &product;
    auto* screen = new ImageCropperScreen(std::move(bytes), [image, productRef](const QImage& picture) {
        submit(image, picture, &productRef->canvasDelegate(), productRef->nativeApi,
               QStringLiteral("剪裁 onSubmitted"));
    });
    DialogExtension::showWidgetDialog(context, screen);
}

void openEraser(QWidget* context, KXProduct& product, const ElementPtr& element) {
    auto image = std::dynamic_pointer_cast<KXImageElement>(element);
    if (!image) {
        toastBlur(TQModule::magicWandImageNull());
        return;
    }
    KXProduct* productRef = &product;
    auto* screen =
        new ImageEditEraserScreen(image->originalImage, [image, productRef](const QImage& picture) {
            submit(image, picture, &productRef->canvasDelegate(), productRef->nativeApi,
                   QStringLiteral("橡皮擦 onSubmitted"));
        });
    DialogExtension::showWidgetDialog(context, screen);
}

}  // namespace kx::ImageEditWriteBack

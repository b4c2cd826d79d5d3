/*
 * Puts a number field into the shared alert frame and passes the number on when the button is
 * pressed. The field writes each change into a shared value, which the button's callback reads, so
 * neither closure needs the input widget itself.
 */
#include "design/dialogs/input_object_size_dialog.h"

#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "design/controls/canvas_number_input_widget.h"
#include "design/controls/engrave_widgets.h"
#include "design/dialogs/device_disconnect_dialog.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

DialogPageRoute* InputObjectSizeDialog::show(QWidget* context, CanvasDelegate* canvasDelegate,
                                             std::function<void(int)> onSizeResult,
                                             const QString& buttonText) {
    // Held by both closures, so it outlives this call. Starting at the minimum is what gives an
    // untouched field its answer of 10.
    auto value = std::make_shared<double>(kMinSize);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(EngraveWidgets::label(TQModule::thirdAxisTip(), 15, QColor(0x66, 0x66, 0x66), true));
    CanvasNumberInputWidget::Config config;
    config.canvasDelegate = canvasDelegate;
    config.minValue = kMinSize;
    config.maxValue = kMaxSize;
    config.label = EngraveWidgets::label(TQModule::sizeUnit(), 12);
    config.maxWidth = 160;
    config.onChanged = [value](double v) { *value = v; };
    auto* input = new CanvasNumberInputWidget(config);
    input->setObjectName(QStringLiteral("objectSize"));
    layout->addWidget(input, 0, Qt::AlignLeft);
    QPointer<QWidget> self(content);
    return ExceptionDialogs::showAlert(context, content, buttonText, [self, value, onSizeResult] {
        // The dialog closes first, so a follow-up dialog opened by the callback does not land on
        // top of this one.
        if (self) DialogMixin::closeDialogIf(self);
        // The conversion drops the fraction: 49.9 is answered as 49. The range is left to the
        // input widget's limits and not checked again here.
        if (onSizeResult) onSizeResult(int(*value));
    });
}

}  // namespace kx

/*
 * Builds the frame that the alerts share and, on top of it, the alert for a lost engraver. The
 * frame takes its width from the window, puts the caller's content beside the warning glyph and
 * hands the click to a callback. It closes nothing by itself, so the callback has to close the
 * dialog, usually through a guarded pointer to a widget inside it.
 */
#include "design/dialogs/device_disconnect_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "design/controls/engrave_widgets.h"
#include "device/device_model.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/widget_ex/will_pop_scope.h"

namespace kx {

// The share takes over from about 1786 px: 1280 gives 358.4 and so 500, while 1920 gives 537.6,
// which showAlert cuts to 537.
double ExceptionDialogs::alertContentWidth(double screenWidth) {
    return std::max(500.0, screenWidth * 0.28);
}

DialogPageRoute* ExceptionDialogs::showAlert(QWidget* context, QWidget* content, const QString& buttonText,
                                             std::function<void()> onButton) {
    // Without a context the layout is worked out for a window 1280 wide.
    const int screenWidth = context && context->window() ? context->window()->width() : 1280;
    const int width = int(alertContentWidth(screenWidth));

    auto* frame = new QWidget;
    frame->setFixedWidth(width);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* top = new QHBoxLayout;
    top->addWidget(
        EngraveWidgets::glyph(EngraveWidgets::Glyph::warning, 32, QColor(EngraveWidgets::kWarningRed)), 0,
        Qt::AlignTop);
    top->addSpacing(12);
    top->addWidget(content, 1);
    layout->addLayout(top);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:#D9CFBF;"));
    layout->addWidget(divider);
    auto* button = new QPushButton(buttonText);
    button->setObjectName(QStringLiteral("alertButton"));
    button->setMinimumHeight(36);
    button->setStyleSheet(
        QStringLiteral("QPushButton{background:#785900;color:white;border:none;border-radius:6px;"
                       "padding:0 18px;font-weight:bold;}"));
    layout->addWidget(button, 0, Qt::AlignRight);
    QPointer<QWidget> self(frame);
    QObject::connect(button, &QPushButton::clicked, frame, [self, onButton] {
        if (!self) return;
        // The callback usually closes the dialog that owns this connection, so it runs from a copy
        // on the stack.
        auto action = onButton;
        if (action) action();
    });
    // Enter answers the dialog at once.
    QTimer::singleShot(0, button, [button] { button->setFocus(); });
    button->setDefault(true);

    // Half of the space left over, less 12 on each side: 1280 with a frame of 500 gives 378. A
    // window narrower than the frame would go negative, so it stops at 0.
    const int side = std::max(0, (screenWidth - width) / 2 - 12);
    QWidget* view = WidgetEx::willPop(DialogMixin::buildCenterDialog(frame, QMargins(side, 56, side, 56)));
    return DialogExtension::showWidgetDialog(context, view,
                                             {.barrierDismissible = false, .type = std::nullopt});
}

DialogPageRoute* DeviceDisconnectDialog::show(QWidget* context, DeviceModel* model, const QString& buttonText,
                                              std::function<void(bool)> onAction) {
    auto* text = EngraveWidgets::label(TQModule::disconnectDesktopWarn(), 15, QColor(0x66, 0x66, 0x66), true);
    // The label doubles as the handle for closing: it lives inside the dialog, and the guard turns
    // null once the dialog is gone.
    auto holder = std::make_shared<QPointer<QWidget>>(text);
    QPointer<DeviceModel> device(model);
    return ExceptionDialogs::showAlert(context, text, buttonText, [holder, device, onAction] {
        // The job is given up before the dialog closes and the caller hears of it last, so the
        // caller's action already sees the model without the job. A model destroyed in the
        // meantime is skipped, but the action still runs.
        if (device) device->forgetJob();
        if (*holder) DialogMixin::closeDialogIf(*holder);
        if (onAction) onAction(false);
    });
}

}  // namespace kx

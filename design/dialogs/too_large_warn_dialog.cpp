/*
 * Shows the tip with two buttons side by side, both wired through one small factory that differs
 * only in the answer it passes on. The dialog can also be dismissed through its barrier, and then
 * neither button's closure runs and the caller gets no answer.
 */
#include "design/dialogs/too_large_warn_dialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "design/controls/engrave_widgets.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

DialogPageRoute* TooLargeWarnDialog::show(QWidget* context, std::function<void(bool)> onScaleResult) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(16);
    layout->addWidget(EngraveWidgets::label(TQModule::tooBigImageTips(), 15));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* original = new QPushButton(TQModule::originalSizeDisplay());
    original->setObjectName(QStringLiteral("originalSize"));
    original->setMinimumHeight(40);
    original->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;color:#333;border:1px solid "
                       "#999;border-radius:6px;padding:0 12px;}"));
    auto* zoom = new QPushButton(TQModule::zoomDisplay());
    zoom->setObjectName(QStringLiteral("zoomDisplay"));
    zoom->setMinimumHeight(40);
    zoom->setMinimumWidth(88);
    zoom->setStyleSheet(QStringLiteral(
        "QPushButton{background:#785900;color:white;border:none;border-radius:6px;padding:0 12px;}"));
    row->addWidget(original, 1);
    row->addWidget(zoom, 1);
    layout->addLayout(row);

    QPointer<QWidget> self(content);
    // Returns a separate closure for each button with its answer fixed inside. The callback runs
    // while the dialog is still open, and the guard is tested only afterwards, because the
    // callback may itself have taken the content down.
    auto answer = [self, onScaleResult](bool scale) {
        return [self, onScaleResult, scale] {
            if (onScaleResult) onScaleResult(scale);
            if (self) DialogMixin::closeDialogIf(self);
        };
    };
    // With the content as the context, the connections end together with it.
    QObject::connect(original, &QPushButton::clicked, content, answer(false));
    QObject::connect(zoom, &QPushButton::clicked, content, answer(true));

    const int screenWidth = context && context->window() ? context->window()->width() : 1280;
    // Equal margins leave the content its fixed width: 1280 gives 640 - 200 = 440 on each side and
    // 400 between them. Windows narrower than 400 get no side margin.
    const int side = std::max(0, screenWidth / 2 - kWidth / 2);
    return DialogExtension::showWidgetDialog(
        context, DialogMixin::buildCenterDialog(content, QMargins(side, 56, side, 56)),
        {.barrierDismissible = true, .type = TranslationType::scaleFade});
}

}  // namespace kx

/*
 * Links the update service to the screen: install() sets a callback, and the callback opens the
 * notice dialog through show().
 */
#include "app/update_notice.h"

#include "device/net/dov_update_dialog.h"
#include "device/net/update_service.h"
#include "foundation/config/global_config.h"
#include "foundation/log/l.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::UpdateNotice {

void install() {
    // With any other kind of service the cast gives null and nothing is installed.
    auto* service = dynamic_cast<NoticeUpdateService*>(&DovUpdateDialog::updateService());
    if (!service) return;
    service->onNewerVersion = [](const QString& feedUrl) {
        // The context is read when a notice arrives, not at installation.
        show(GlobalConfig::def().globalContext.data(), feedUrl);
    };
}

QWidget* show(QWidget* context, const QString& feedUrl) {
    L::i(QStringLiteral("dovhttp a newer version exists: %1").arg(feedUrl));
    // The feed is already logged here, even without a window.
    if (!context) return nullptr;
    auto* dialog = new IosNormalDialog(AndroidNormalDialog::Texts{TQModule::tip(), TQModule::newVersionTip(),
                                                                  TQModule::cancel(), TQModule::confirm()});
    dialog->setObjectName(QStringLiteral("newVersionNotice"));
    DialogExtension::showWidgetDialog(context, dialog);
    return dialog;
}

}  // namespace kx::UpdateNotice

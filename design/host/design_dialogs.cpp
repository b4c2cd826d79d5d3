#include "design/host/design_dialogs.h"

#include <QPointer>
#include <QWidget>

#include "foundation/config/overlays.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

KXCanvasProject::ImportHooks designImportHooks(DesignDialogs& dialogs, QWidget* context) {
    QPointer<QWidget> screen(context);
    KXCanvasProject::ImportHooks hooks;
    hooks.askOversize = [&dialogs, screen](std::function<void(std::optional<bool>)> onScaleResult) {
        if (!screen) {
            onScaleResult(std::nullopt);
            return;
        }
        dialogs.askOversize(screen, std::move(onScaleResult));
    };
    hooks.showNotSupported = [screen] {
        if (screen) toastBlur(TQModule::notSupportFile());
    };
    return hooks;
}

}  // namespace kx

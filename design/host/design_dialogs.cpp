/*
 * Ties an import to the screen it was started from and routes a failed import to the
 * uncaught-error handler.
 */
#include "design/host/design_dialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "foundation/config/overlays.h"
#include "foundation/startup/error_capture.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

KXCanvasProject::ImportHooks designImportHooks(DesignDialogs& dialogs, QWidget* context) {
    // Becomes null when the widget is destroyed, so hooks called later notice it; dialogs is held
    // by reference and must outlive the hooks.
    QPointer<QWidget> screen(context);
    KXCanvasProject::ImportHooks hooks;
    hooks.askOversize = [&dialogs, screen](std::function<void(std::optional<bool>)> onScaleResult) {
        if (!screen) {
            // The callback is answered even without a screen, so the import is not left waiting.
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

QFuture<void> reportImportFailure(QFuture<void> import) {
    // Qt calls a failure handler inside the catch of the stored error.
    return import.onFailed(QCoreApplication::instance(),
                           [] { handleUncaughtError(std::current_exception()); });
}

}  // namespace kx

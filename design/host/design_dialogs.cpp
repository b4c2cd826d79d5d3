#include "design/workspace/design_host.h"

#include <QPointer>
#include <QPromise>
#include <QWidget>
#include <exception>

#include "device/device_model.h"
#include "device/wrap_device_info.h"
#include "foundation/config/overlays.h"
#include "foundation/log/l.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

KXCanvasProject::ImportHooks designImportHooks(DesignHost& host, QWidget* context) {
    QPointer<QWidget> screen(context);
    KXCanvasProject::ImportHooks hooks;
    hooks.askOversize = [&host, screen](std::function<void(std::optional<bool>)> onScaleResult) {
        if (!screen) {
            onScaleResult(std::nullopt);
            return;
        }
        host.askOversize(screen, std::move(onScaleResult));
    };
    hooks.showNotSupported = [screen] {
        if (screen) toastBlur(TQModule::notSupportFile());
    };
    return hooks;
}

DeviceConnectState productConnectState(KXProduct& product) {
    try {
        const auto info = product.deviceModel().deviceInfo();
        return info ? info->connectState : DeviceConnectState::disconnect;
    } catch (const std::exception&) {
        // No device model bound yet: nothing can be connected.
        return DeviceConnectState::disconnect;
    }
}

QFuture<void> productSendCommand(KXProduct& product, CommandType type, const QList<int>& parameters) {
    try {
        return product.deviceModel().sendCommand(type, parameters);
    } catch (const std::exception& e) {
        L::e(QStringLiteral("command %1 not sent: %2").arg(int(type)).arg(QString::fromUtf8(e.what())));
        QPromise<void> promise;
        promise.start();
        promise.finish();
        return promise.future();
    }
}

}  // namespace kx

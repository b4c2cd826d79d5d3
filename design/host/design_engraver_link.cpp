/*
 * Reaches the engraver through the product's device model and turns an exception from that access
 * into a plain answer: disconnected, a finished future or a null pointer.
 */
#include "design/host/design_engraver_link.h"

#include <QPromise>
#include <exception>

#include "device/device_model.h"
#include "device/wrap_device_info.h"
#include "foundation/log/l.h"
#include "project/product/kx_product.h"

namespace kx {

DeviceConnectState ProductEngraverLink::connectState(KXProduct& product) {
    try {
        const auto info = product.deviceModel().deviceInfo();
        // A bound model may still have no device info; that counts as disconnected too.
        return info ? info->connectState : DeviceConnectState::disconnect;
    } catch (const std::exception&) {
        // No device model bound yet: nothing can be connected.
        return DeviceConnectState::disconnect;
    }
}

QFuture<void> ProductEngraverLink::sendCommand(KXProduct& product, CommandType type,
                                               const QList<int>& parameters) {
    try {
        return product.deviceModel().sendCommand(type, parameters);
    } catch (const std::exception& e) {
        L::e(QStringLiteral("command %1 not sent: %2").arg(int(type)).arg(QString::fromUtf8(e.what())));
        QPromise<void> promise;
        // Started and finished at once, so a caller that waits or chains on the future carries on
        // as it would after a sent command.
        promise.start();
        promise.finish();
        return promise.future();
    }
}

DeviceModel* ProductEngraverLink::deviceModel(KXProduct& product) {
    try {
        return &product.deviceModel();
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace kx

#include "design/engrave/engrave_device.h"

#include "foundation/error/r_exception.h"
#include "foundation/log/l.h"

namespace kx {

void DeviceModelEngraveDevice::sendCommand(CommandType type) {
    // A refused command is logged; the flow goes on from what the engraver reports next.
    model_.sendCommand(type).onFailed([type](const std::exception& e) {
        L::e(QStringLiteral("Engraving 命令失败 %1: %2").arg(toString(type), QString::fromUtf8(e.what())));
    });
}

}  // namespace kx

namespace kx {

QFuture<SendFileResult> OfflineEngraveDevice::sendFile(const QString&, std::function<void(double)>) {
    return QtFuture::makeReadyFuture(
        SendFileResult{SendFileResult::failed, QStringLiteral("no engraver link")});
}

}  // namespace kx

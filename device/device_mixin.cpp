#include "device/device_mixin.h"

#include "device/device_errors.h"
#include "device/device_log.h"

namespace kx {

DeviceMixin::DeviceMixin(QObject* parent) : QObject(parent) {}

DeviceMixin::~DeviceMixin() = default;

void DeviceMixin::scanDevices() {
    if (!scanningStream.latest().value_or(false)) scanningStream.add(true);
}

void DeviceMixin::stopScanDevices() {
    if (scanningStream.latest().value_or(false)) scanningStream.add(false);
}

WrapDeviceInfoList DeviceMixin::without(const WrapDeviceInfoList& list, const WrapDeviceInfoPtr& info) {
    WrapDeviceInfoList out;
    for (const auto& item : list) {
        if (item->device() != info->device()) out << item;
    }
    return out;
}

void DeviceMixin::disconnectDevice(const WrapDeviceInfoPtr& info, const std::optional<QString>& reason) {
    if (!info) return;
    closeLink(info);
    info->reason = reason;
    info->connectState = DeviceConnectState::disconnect;
    pendingStream.add(without(pendingStream.latest().value_or(WrapDeviceInfoList{}), info));
    connectedStream.add(without(connectedStream.latest().value_or(WrapDeviceInfoList{}), info));
    connectEventStream.add(info);
}

void DeviceMixin::disconnectAllDevice(const std::optional<QString>& reason) {
    const WrapDeviceInfoList connected = connectedStream.latest().value_or(WrapDeviceInfoList{});
    if (connected.isEmpty()) return;
    for (const auto& info : connected) disconnectDevice(info, reason);
    // The list keeps showing the devices, now disconnected, each with a connect button.
    connectedStream.add(connected);
}

void DeviceMixin::addPendingConnectDevice(const WrapDeviceInfoPtr& info) {
    WrapDeviceInfoList connected = connectedStream.latest().value_or(WrapDeviceInfoList{});
    connected.removeIf([&](const WrapDeviceInfoPtr& item) { return *item == *info; });
    connectedStream.setSilently(connected);
    WrapDeviceInfoList pending = pendingStream.latest().value_or(WrapDeviceInfoList{});
    pending << info;
    pendingStream.add(pending);
    connectEventStream.add(info);
}

void DeviceMixin::delPendingConnectDevice(const WrapDeviceInfoPtr& info) {
    pendingStream.add(without(pendingStream.latest().value_or(WrapDeviceInfoList{}), info));
    connectEventStream.add(info);
}

void DeviceMixin::addConnectDevice(const WrapDeviceInfoPtr& info) {
    WrapDeviceInfoList pending = pendingStream.latest().value_or(WrapDeviceInfoList{});
    pending.removeIf([&](const WrapDeviceInfoPtr& item) { return *item == *info; });
    pendingStream.add(pending);
    WrapDeviceInfoList connected = connectedStream.latest().value_or(WrapDeviceInfoList{});
    connected << info;
    connectedStream.add(connected);
    connectEventStream.add(info);
    initDevice();
}

bool DeviceMixin::isDeviceConnected(const QString& deviceId) const {
    for (const auto& item : connectedStream.latest().value_or(WrapDeviceInfoList{})) {
        if (item->deviceId == deviceId && item->connectState == DeviceConnectState::connected) return true;
    }
    return false;
}

bool DeviceMixin::isDeviceConnecting(const QString& deviceId) const {
    for (const auto& item : pendingStream.latest().value_or(WrapDeviceInfoList{})) {
        if (item->deviceId == deviceId && item->connectState == DeviceConnectState::connecting) return true;
    }
    return false;
}

void DeviceMixin::onSelfDeviceDataReceived(const QByteArray& bytes) {
    deviceDataStream.add(bytes);
}

QString DeviceMixin::generateDeviceId(const SerialPortInfo& record) {
    return record.name;
}

WrapDeviceInfoList DeviceMixin::getDeviceInfoList() const {
    const WrapDeviceInfoList scanned = scanListStream.latest().value_or(WrapDeviceInfoList{});
    WrapDeviceInfoList out;
    for (const auto& item : connectedStream.latest().value_or(WrapDeviceInfoList{})) {
        const bool inScan = std::any_of(scanned.begin(), scanned.end(),
                                        [&](const WrapDeviceInfoPtr& s) { return *s == *item; });
        if (!inScan) out << item;
    }
    out << scanned;
    return out;
}

WrapDeviceInfoPtr DeviceMixin::getDeviceConnectDeviceInfo(const QString& deviceId) const {
    for (const auto& item : connectedStream.latest().value_or(WrapDeviceInfoList{})) {
        if (item->deviceId == deviceId) return item;
    }
    for (const auto& item : pendingStream.latest().value_or(WrapDeviceInfoList{})) {
        if (item->deviceId == deviceId) return item;
    }
    return nullptr;
}

void DeviceMixin::writeData(const WrapDeviceInfoPtr& info, const QByteArray&, SerialConnection::WriteDone) {
    if (info && !isDeviceConnected(info->deviceId)) throw DeviceNotConnectedException();
}

WrapDeviceInfoPtr DeviceMixin::checkConnectDeviceIfNeed(const WrapDeviceInfoPtr& info) {
    if (isDeviceConnecting(info->deviceId) || isDeviceConnected(info->deviceId)) return nullptr;
    disconnectAllDevice(QStringLiteral("code"));
    return info;
}

}  // namespace kx

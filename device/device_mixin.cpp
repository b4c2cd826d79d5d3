/*
 * Keeps the pending and connected lists of a transport and publishes them on live streams. An
 * attempt starts with checkConnectDeviceIfNeed, is entered as pending, and then moves to the
 * connected list or is dropped; the change event follows the lists, so its listeners find them up
 * to date. Entries are shared objects, and the add and del methods leave connectState alone: the
 * caller sets it, and the queries here depend on it.
 */
#include "device/device_mixin.h"

#include "device/device_errors.h"
#include "device/device_log.h"

namespace kx {

DeviceMixin::DeviceMixin(QObject* parent) : QObject(parent) {}

DeviceMixin::~DeviceMixin() = default;

void DeviceMixin::scanDevices() {
    // Published only on a real change, so a repeated call sends listeners no second true.
    if (!scanningStream.value().value_or(false)) scanningStream.add(true);
}

void DeviceMixin::stopScanDevices() {
    if (scanningStream.value().value_or(false)) scanningStream.add(false);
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
    // The link is closed while the info still has its old state; reason and state are set before
    // anything is published, so listeners read the final values.
    closeLink(info);
    info->reason = reason;
    info->connectState = DeviceConnectState::disconnect;
    pendingList_ = without(pendingList_, info);
    pendingStream.add(pendingList_);
    connectedList_ = without(connectedList_, info);
    connectedStream.add(connectedList_);
    connectEventStream.add(info);
}

void DeviceMixin::disconnectAllDevice(const std::optional<QString>& reason) {
    // A copy, because disconnectDevice replaces connectedList_ during the loop. With two devices
    // the stream shows one, then none, then both again as disconnected.
    const WrapDeviceInfoList connected = connectedList_;
    if (connected.isEmpty()) return;
    for (const auto& info : connected) disconnectDevice(info, reason);
    // The list keeps showing the devices, now disconnected, each with a connect button.
    connectedList_ = connected;
    connectedStream.add(connected);
}

void DeviceMixin::addPendingConnectDevice(const WrapDeviceInfoPtr& info) {
    // Drops the entry that disconnectAllDevice left in the list, or a reconnecting device would
    // stand in both lists. connectedStream is not told, so its last published list still holds the
    // device.
    connectedList_.removeIf([&](const WrapDeviceInfoPtr& item) { return *item == *info; });
    pendingList_ << info;
    pendingStream.add(pendingList_);
    connectEventStream.add(info);
}

void DeviceMixin::delPendingConnectDevice(const WrapDeviceInfoPtr& info) {
    pendingList_ = without(pendingList_, info);
    pendingStream.add(pendingList_);
    connectEventStream.add(info);
}

void DeviceMixin::addConnectDevice(const WrapDeviceInfoPtr& info) {
    pendingList_.removeIf([&](const WrapDeviceInfoPtr& item) { return *item == *info; });
    pendingStream.add(pendingList_);
    connectedList_ << info;
    connectedStream.add(connectedList_);
    connectEventStream.add(info);
    // Comes last, so an override of initDevice finds the device already in the connected list.
    initDevice();
}

bool DeviceMixin::isDeviceConnected(const QString& deviceId) const {
    for (const auto& item : connectedList_) {
        // Being in the list is not enough, as it can also hold disconnected devices; the state has
        // to agree.
        if (item->deviceId == deviceId && item->connectState == DeviceConnectState::connected) return true;
    }
    return false;
}

bool DeviceMixin::isDeviceConnecting(const QString& deviceId) const {
    for (const auto& item : pendingList_) {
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
    // Connected devices missing from the scan come first, then the whole scan. Connected A and B
    // with scanned B and C give A, B, C, where B is the scan's own object.
    const WrapDeviceInfoList scanned = scanListStream.value().value_or(WrapDeviceInfoList{});
    WrapDeviceInfoList out;
    for (const auto& item : connectedList_) {
        const bool inScan = std::any_of(scanned.begin(), scanned.end(),
                                        [&](const WrapDeviceInfoPtr& s) { return *s == *item; });
        if (!inScan) out << item;
    }
    out << scanned;
    return out;
}

WrapDeviceInfoPtr DeviceMixin::getDeviceConnectDeviceInfo(const QString& deviceId) const {
    // The connected list is searched first and whatever the state, so the result may be a
    // disconnected device.
    for (const auto& item : connectedList_) {
        if (item->deviceId == deviceId) return item;
    }
    for (const auto& item : pendingList_) {
        if (item->deviceId == deviceId) return item;
    }
    return nullptr;
}

void DeviceMixin::writeData(const WrapDeviceInfoPtr& info, const QByteArray&, SerialConnection::WriteDone) {
    // The base only checks and neither writes nor calls done; that is left to the override. A null
    // info skips the check.
    if (info && !isDeviceConnected(info->deviceId)) throw DeviceNotConnectedException();
}

WrapDeviceInfoPtr DeviceMixin::checkConnectDeviceIfNeed(const WrapDeviceInfoPtr& info) {
    // Tested before the disconnecting below, so asking again for a device already in use does not
    // cut its own link. The info must not be null.
    if (isDeviceConnecting(info->deviceId) || isDeviceConnected(info->deviceId)) return nullptr;
    disconnectAllDevice(QStringLiteral("code"));
    return info;
}

}  // namespace kx

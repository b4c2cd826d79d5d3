/*
 * Runs the BLE scan and one connection attempt at a time over a BleCentral, whose signals move the
 * state forward. An attempt goes from connectDevice through the link and, if a characteristic is
 * still unknown, service discovery to the connected state; its outcome travels in a promise that
 * settle ends. Handlers check the remote id against current_, so late answers for another device
 * change nothing. The connection state must be connecting before the central is called, since the
 * success handlers ignore other states.
 */
#include "device/bluetooth/blue_ble_device.h"

#include <QTimer>

#include "device/bluetooth/blue_filters.h"
#include "device/config/device_config_exception.h"
#include "device/config/tq_config_helper.h"
#include "device/config/tq_device_keys.h"
#include "device/device_errors.h"
#include "device/device_log.h"

namespace kx {

BlueBleDevice::BlueBleDevice(BleCentral* central, QObject* parent) : DeviceMixin(parent), central_(central) {
    connect(central, &BleCentral::adapterStateChanged, this, [this](bool on) {
        // Picks up a scan that scanDevices could only note down because the adapter was off.
        if (on) startScanIfWanted();
    });
    connect(central, &BleCentral::scanResultsChanged, this, [this](const QList<BleScanResult>& results) {
        WrapDeviceInfoList list;
        for (const BleScanResult& result : results) {
            DeviceLog::ble(QStringLiteral("扫描到的设备：") + result.toString());
            list << BlueFilters::bleDeviceInfo(result);
        }
        scanListStream.add(list);
        if (!results.isEmpty()) scanResultStream.add(BlueFilters::bleDeviceInfo(results.last()));
    });
    connect(central, &BleCentral::scanError, this,
            [](const QString& error) { L::e(QStringLiteral("BLE scan: ") + error); });
    connect(central, &BleCentral::scanningChanged, this, [this](bool scanning) {
        // Reacts only to a scan that ended by itself, such as at its time-out; stopScanDevices has
        // already cleared scanStarted_.
        if (scanning || !scanStarted_) return;
        scanStarted_ = false;
        scanningStream.add(false);
    });
    connect(central, &BleCentral::connected, this, &BlueBleDevice::onConnected);
    connect(central, &BleCentral::connectFailed, this, &BlueBleDevice::onConnectFailed);
    connect(central, &BleCentral::servicesDiscovered, this, &BlueBleDevice::onServices);
    connect(central, &BleCentral::serviceDiscoveryFailed, this,
            [this](const QString& remoteId, const QString& error) {
                if (isCurrent(remoteId)) fail(error);
            });
    connect(central, &BleCentral::disconnected, this, &BlueBleDevice::onDisconnected);
    connect(central, &BleCentral::valueNotified, this,
            [this](const QString& remoteId, const QString& characteristic, const QByteArray& value) {
                if (!isCurrent(remoteId) || !current_->notifyCharacteristic) return;
                // Both UUIDs are brought to one form first, so two spellings of the same
                // characteristic still match.
                if (BlueFilters::canonicalUuid(characteristic) ==
                    BlueFilters::canonicalUuid(*current_->notifyCharacteristic)) {
                    onSelfDeviceDataReceived(value);
                }
            });
}

// Also serves as the null check: after it returns true, handlers may dereference current_, its
// blueRecord and ble.
bool BlueBleDevice::isCurrent(const QString& remoteId) const {
    return current_ && current_->blueRecord && current_->blueRecord->ble &&
           current_->blueRecord->ble->remoteId == remoteId;
}

void BlueBleDevice::scanDevices() {
    if (scanningStream.value().value_or(false)) return;
    // The stream reports scanning even while the adapter is off; scanWanted_ keeps the request
    // until the adapter comes on.
    scanningStream.add(true);
    scanWanted_ = true;
    if (central_ && central_->isAdapterOn()) startScanIfWanted();
}

void BlueBleDevice::startScanIfWanted() {
    // Both scanDevices and the adapter signal lead here, so scanStarted_ keeps a second start from
    // reaching the central.
    if (!scanWanted_ || scanStarted_ || !central_) return;
    scanStarted_ = true;
    // Name keywords take precedence: with one keyword and two service UUIDs set, only the keyword
    // is passed on.
    if (nameKeywordList.isEmpty()) {
        central_->startScan({}, serviceUuidList, kScanTimeoutMs);
    } else {
        central_->startScan(nameKeywordList, {}, kScanTimeoutMs);
    }
}

void BlueBleDevice::stopScanDevices() {
    // Both flags fall before the central is told, so a later adapter-on signal does not restart
    // the scan.
    scanWanted_ = false;
    scanStarted_ = false;
    if (central_) central_->stopScan();
    DeviceMixin::stopScanDevices();
}

void BlueBleDevice::settle(ConnectOutcome outcome) {
    if (!attempt_) return;
    // Moving the promise out empties attempt_ first, so code woken by finish can start a new
    // attempt without this one being settled twice.
    const std::shared_ptr<QPromise<ConnectOutcome>> attempt = std::move(attempt_);
    attempt->addResult(outcome);
    attempt->finish();
}

// Returns ignored at once when there is nothing to connect, throws for a record without BLE data,
// and otherwise returns a future that stays open until settle.
QFuture<ConnectOutcome> BlueBleDevice::connectDevice(const WrapDeviceInfoPtr& info, const QString& source) {
    if (!info) return QtFuture::makeReadyFuture(ConnectOutcome::ignored);
    if (!info->blueRecord || !info->blueRecord->ble) {
        throw RInvalidException(QStringLiteral("not a BLE device: ") + info->deviceId);
    }
    const WrapDeviceInfoPtr target = checkConnectDeviceIfNeed(info);
    if (!target || !central_) return QtFuture::makeReadyFuture(ConnectOutcome::ignored);
    current_ = target;
    // Ends an attempt still under way, so whoever waits on the older future gets aborted instead
    // of hanging.
    settle(ConnectOutcome::aborted);
    attempt_ = std::make_shared<QPromise<ConnectOutcome>>();
    attempt_->start();
    // Taken before the central is called: an immediate answer would run settle, which leaves
    // attempt_ empty.
    QFuture<ConnectOutcome> outcome = attempt_->future();
    retried_ = false;
    linked_ = false;
    target->connectState = DeviceConnectState::connecting;
    addPendingConnectDevice(target);
    DeviceLog::ble(QStringLiteral("准备连接:") + target->toString() + u':' + source);
    // Not restarted for a retry, so the logged time includes the first failure and the pause.
    elapsed_.start();
    central_->connectToDevice(*target->blueRecord->ble, kConnectTimeoutMs);
    return outcome;
}

void BlueBleDevice::onConnectFailed(const QString& remoteId, const QString& error) {
    if (!isCurrent(remoteId) || current_->connectState != DeviceConnectState::connecting) return;
    // One retry per connectDevice call: the first failure waits kRetryPauseMs and connects again,
    // the second one ends in fail.
    if (retried_) {
        fail(error);
        return;
    }
    retried_ = true;
    const WrapDeviceInfoPtr info = current_;
    QTimer::singleShot(kRetryPauseMs, this, [this, info] {
        // During the pause another device may have been chosen or this one closed; the retry then
        // lapses.
        if (current_ != info || info->connectState != DeviceConnectState::connecting || !central_) return;
        central_->connectToDevice(*info->blueRecord->ble, kConnectTimeoutMs);
    });
}

void BlueBleDevice::onConnected(const QString& remoteId) {
    if (!isCurrent(remoteId) || current_->connectState != DeviceConnectState::connecting) return;
    // Set before services are known, so a link lost during discovery is noticed by onDisconnected
    // too.
    linked_ = true;
    DeviceLog::ble(QStringLiteral("连接成功") + current_->toString() + QStringLiteral(":耗时:") +
                   QString::number(elapsed_.elapsed()) + QStringLiteral("ms"));
    // The service set-up runs only while a characteristic is still missing.
    if (current_->notifyCharacteristic && current_->writeCharacteristic) {
        current_->connectState = DeviceConnectState::connected;
        addConnectDevice(current_);
        settle(ConnectOutcome::connected);
        return;
    }
    central_->discoverServices(remoteId);
}

void BlueBleDevice::onServices(const QString& remoteId, const QList<BleServiceDescription>& services) {
    if (!isCurrent(remoteId) || current_->connectState != DeviceConnectState::connecting) return;
    QList<BleServiceUuidBean> configured;
    try {
        configured = deviceSettingBean().bleServiceUuidList.value_or(QList<BleServiceUuidBean>{});
    } catch (const DeviceConfigException& e) {
        // The exception is turned into a failed attempt here, because it must not leave a slot
        // called by a signal.
        fail(e.toString());
        return;
    }
    const std::optional<BlueFilters::BleServiceMatch> match =
        BlueFilters::matchBleService(services, configured);
    if (!match) {
        fail(QStringLiteral("no configured service"));
        return;
    }
    // The index counts in the discovered services, not in the configured list.
    serviceUuid_ = services[match->serviceIndex].uuid;
    current_->writeCharacteristic = match->writeCharacteristic;
    current_->notifyCharacteristic = match->notifyCharacteristic;
    current_->atNotifyCharacteristic = match->atNotifyCharacteristic;
    for (const std::optional<QString>& characteristic :
         {match->notifyCharacteristic, match->atNotifyCharacteristic}) {
        if (characteristic) central_->enableNotifications(remoteId, serviceUuid_, *characteristic);
    }
    current_->connectState = DeviceConnectState::connected;
    addConnectDevice(current_);
    // Comes last, so code woken by the outcome already finds the device in the connected state.
    settle(ConnectOutcome::connected);
}

void BlueBleDevice::onDisconnected(const QString& remoteId) {
    // An attempt that never got a link is left to onConnectFailed.
    if (!isCurrent(remoteId) || !linked_) return;
    linked_ = false;
    const WrapDeviceInfoPtr info = current_;
    // A close we asked for has already disconnected the device, with its reason.
    if (info->connectState == DeviceConnectState::disconnect) return;
    DeviceLog::ble(u'[' + info->toString() +
                   QStringLiteral("]连接断开:BluetoothConnectionState.disconnected:") +
                   info->reason.value_or(QStringLiteral("null")));
    disconnectDevice(info);
    if (onLinkLost) onLinkLost();
}

void BlueBleDevice::fail(const QString& error) {
    const WrapDeviceInfoPtr info = current_;
    DeviceLog::ble(u'[' + info->toString() + QStringLiteral("]连接失败:") + error);
    // Cleared first, so a disconnected signal that follows is not taken for a lost link and
    // onLinkLost stays silent.
    linked_ = false;
    disconnectDevice(info);
    settle(ConnectOutcome::failed);
    scanDevices();
}

void BlueBleDevice::closeLink(const WrapDeviceInfoPtr& info) {
    if (!info || !info->blueRecord || !info->blueRecord->ble) return;
    TqDeviceKeys::deleteLastConnectedDevice();
    if (!central_) return;
    const QString remoteId = info->blueRecord->ble->remoteId;
    // Read before linked_ is cleared below; clearing it before the central call makes
    // onDisconnected skip the resulting signal.
    const bool wasLinked = linked_ && info == current_;
    if (info == current_) linked_ = false;
    // A record neither linked nor connecting has no link to close, so only its bond is removed.
    if (wasLinked || info->connectState == DeviceConnectState::connecting) {
        central_->disconnectFromDevice(remoteId);
    }
    central_->removeBond(remoteId);
}

}  // namespace kx

/*
 * Finds classic engravers, bonds with them where needed and keeps one serial link, driven by the
 * stack's signals. Discovery results pass the filter and go out on the scan streams.
 * connectDevice() bonds or opens directly, and the stack's later signals settle the future it
 * returned. The handlers rely on current_, its connectState and sppConnection to tell events of
 * the running attempt from stale ones. Once the link is up, a timer polls it for loss.
 */
#include "device/bluetooth/blue_spp_device.h"

#include "device/bluetooth/blue_filters.h"
#include "device/config/tq_device_keys.h"
#include "device/device_errors.h"
#include "device/device_log.h"

namespace kx {

BlueSppDevice::BlueSppDevice(ClassicBluetooth* stack, QObject* parent) : DeviceMixin(parent), stack_(stack) {
    watcher_.setInterval(kWatchIntervalMs);
    connect(&watcher_, &QTimer::timeout, this, &BlueSppDevice::watch);
    connect(stack, &ClassicBluetooth::enableFinished, this, [this](bool ok) {
        if (ok) {
            DeviceLog::ble(QStringLiteral("打开蓝牙成功，重新扫描."));
            // The old discovery is cancelled before the delayed restart, since scanDevices() does
            // nothing while scanningStream is true. The timer is bound to this object, so it does
            // not fire after the transport is destroyed.
            stopScanDevices();
            QTimer::singleShot(kRescanDelayMs, this, [this] { scanDevices(); });
        } else {
            DeviceLog::ble(QStringLiteral("打开蓝牙失败，停止扫描."));
            stopScanDevices();
        }
    });
    connect(stack, &ClassicBluetooth::discovered, this, [this](const BlueClassicResult& result) {
        if (!BlueFilters::isSppLaserDevice(result)) return;
        DeviceLog::ble(QStringLiteral("扫描到的蓝牙(SPP)设备：") + result.name + u'/' + result.address);
        BlueFilters::keepSppResult(scanResultList, result);
        // The list is rebuilt whole for each accepted result, so listeners get a complete snapshot
        // first and then the single device that caused it.
        WrapDeviceInfoList list;
        for (const BlueClassicResult& kept : scanResultList) list << BlueFilters::sppDeviceInfo(kept);
        scanListStream.add(list);
        scanResultStream.add(BlueFilters::sppDeviceInfo(result));
    });
    connect(stack, &ClassicBluetooth::discoveryError, this,
            [](const QString& error) { L::e(QStringLiteral("SPP discovery: ") + error); });
    connect(stack, &ClassicBluetooth::discoveryFinished, this, [this] {
        // Adds false only if a scan is still marked as running, which avoids a second event after
        // an earlier stop.
        if (scanningStream.value().value_or(false)) scanningStream.add(false);
    });
    connect(stack, &ClassicBluetooth::bondFinished, this, [this](const QString& address, bool) {
        // The connection attempt says whether the bond is good enough.
        if (current_ && current_->connectState == DeviceConnectState::connecting &&
            address == currentAddress()) {
            open(address);
        }
    });
    connect(stack, &ClassicBluetooth::connectionOpened, this, [this](const QString& address) {
        if (!current_ || address != currentAddress() ||
            current_->connectState != DeviceConnectState::connecting) {
            return;
        }
        // From here dataReceived is let through for this address, and closeLink() knows what to
        // close.
        sppConnection = address;
        if (stack_ && stack_->isOutputOpen(address)) {
            current_->connectState = DeviceConnectState::connected;
            addConnectDevice(current_);
            watcher_.start();
            settle(ConnectOutcome::connected);
        }
    });
    connect(stack, &ClassicBluetooth::connectionFailed, this,
            [this](const QString& address, const QString& error) {
                if (current_ && address == currentAddress() &&
                    current_->connectState == DeviceConnectState::connecting) {
                    fail(error);
                }
            });
    connect(stack, &ClassicBluetooth::dataReceived, this,
            [this](const QString& address, const QByteArray& bytes) {
                if (address == sppConnection) onSelfDeviceDataReceived(bytes);
            });
}

QString BlueSppDevice::currentAddress() const {
    if (!current_ || !current_->blueRecord || !current_->blueRecord->classic) return {};
    return current_->blueRecord->classic->address;
}

void BlueSppDevice::initDevice() {
    DeviceMixin::initDevice();
    if (!stack_) return;
    const int state = stack_->adapterState();
    if (state == ClassicBluetooth::kStateOff || state == ClassicBluetooth::kStateTurningOff) {
        DeviceLog::ble(QStringLiteral("蓝牙未开启，正尝试打开..."));
        stack_->requestEnable();
    }
}

void BlueSppDevice::scanDevices() {
    if (scanningStream.value().value_or(false) || !stack_) return;
    scanningStream.add(true);
    scanResultList.clear();
    stack_->startDiscovery();
}

void BlueSppDevice::stopScanDevices() {
    if (stack_) stack_->cancelDiscovery();
    DeviceMixin::stopScanDevices();
}

// attempt_ is emptied before the promise finishes, so a continuation run by finish() can start a
// new attempt without disturbing this one. A second call finds nothing to settle and returns.
void BlueSppDevice::settle(ConnectOutcome outcome) {
    if (!attempt_) return;
    const std::shared_ptr<QPromise<ConnectOutcome>> attempt = std::move(attempt_);
    attempt->addResult(outcome);
    attempt->finish();
}

QFuture<ConnectOutcome> BlueSppDevice::connectDevice(const WrapDeviceInfoPtr& info, const QString& source) {
    if (!info) return QtFuture::makeReadyFuture(ConnectOutcome::ignored);
    if (!info->blueRecord || !info->blueRecord->classic) {
        throw RInvalidException(QStringLiteral("not a discovered Bluetooth device: ") + info->deviceId);
    }
    const WrapDeviceInfoPtr target = checkConnectDeviceIfNeed(info);
    if (!target || !stack_) return QtFuture::makeReadyFuture(ConnectOutcome::ignored);
    current_ = target;
    // A caller still waiting on an earlier attempt gets aborted here; otherwise replacing attempt_
    // would leave it without an outcome.
    settle(ConnectOutcome::aborted);
    attempt_ = std::make_shared<QPromise<ConnectOutcome>>();
    attempt_->start();
    // The future is taken before the stack is called: a stack that answers at once would settle
    // the attempt and leave attempt_ null.
    QFuture<ConnectOutcome> outcome = attempt_->future();
    // The state must be connecting before bond() or open() runs, because the signal handlers
    // ignore answers in other states.
    target->connectState = DeviceConnectState::connecting;
    addPendingConnectDevice(target);
    DeviceLog::ble(QStringLiteral("准备连接:") + target->toString() + u':' + source);
    const BlueClassicResult& record = *target->blueRecord->classic;
    if (record.bonded) {
        open(record.address);
    } else {
        stack_->bond(record.address);
    }
    return outcome;
}

void BlueSppDevice::open(const QString& address) {
    if (stack_) stack_->openConnection(address);
}

void BlueSppDevice::fail(const QString& error) {
    // The local copy keeps the record alive through the teardown, whatever happens to current_
    // meanwhile.
    const WrapDeviceInfoPtr info = current_;
    DeviceLog::ble(u'[' + info->toString() + QStringLiteral("]连接失败:") + error);
    disconnectDevice(info);
    settle(ConnectOutcome::failed);
    scanDevices();
}

// Polls the link, as none of the stack signals handled here reports a closed connection. A loss is
// noticed at the next tick, up to about 1000 ms later. After a requested close sppConnection is
// empty, so the timer just stops and onLinkLost is not called.
void BlueSppDevice::watch() {
    if (!current_ || sppConnection.isEmpty()) {
        watcher_.stop();
        return;
    }
    if (stack_ && stack_->isOutputOpen(sppConnection)) return;
    // Stopping first makes one loss produce one report, even if the callback runs long enough for
    // another tick.
    watcher_.stop();
    const WrapDeviceInfoPtr info = current_;
    DeviceLog::ble(u'[' + info->toString() +
                   QStringLiteral("]连接断开:BluetoothConnectionState.disconnected:") +
                   info->reason.value_or(QStringLiteral("null")));
    disconnectDevice(info);
    if (onLinkLost) onLinkLost();
}

void BlueSppDevice::closeLink(const WrapDeviceInfoPtr& info) {
    if (!info) return;
    TqDeviceKeys::deleteLastConnectedDevice();
    // Compares the pointers, not the device ids: closing a different record leaves the current
    // link open.
    if (info != current_) return;
    watcher_.stop();
    if (stack_ && !sppConnection.isEmpty()) stack_->closeConnection(sppConnection);
    sppConnection.clear();
}

}  // namespace kx

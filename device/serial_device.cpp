/*
 * Finds the engraver's serial port, opens it, proves by a greeting that the engraver answers, then
 * passes bytes both ways and sends firmware. A connecting device waits in pending_ until onChunk
 * sees the engraver's name or the last timed check fails; its port stays in ports_ until
 * closeLink. An upgrade lives in upgrade_, whose presence blocks other writes, and moves on when a
 * packet is both written and acknowledged. Timers and callbacks can outlast their step, so each
 * carries a number to compare with connectGeneration_ or the upgrade's token.
 */
#include "device/serial_device.h"

#include <QFile>
#include <QPromise>
#include <QSet>

#include "device/device_errors.h"
#include "device/device_log.h"
#include "device/device_timings.h"
#include "device/lib_serial_port_backend.h"
#include "device/packet_builder.h"
#include "device/tq_helper.h"

namespace kx {

// One running upgrade, alive from the header line until finishUpgrade moves it out. index counts
// from 0 and names the packet in flight; awaiting holds until that packet is both written and
// answered. token rises with every step, so a callback holding an older number knows its step is
// over: the header line takes 1, the first packet 2.
struct SerialDevice::Upgrade {
    WrapDeviceInfoPtr info;
    QList<QByteArray> packets;
    qsizetype index = 0;
    qint64 size = 0;
    qint64 sent = 0;
    std::function<void(double)> onProgress;
    std::shared_ptr<QPromise<void>> promise;
    bool written = false;
    bool awaiting = false;
    int token = 0;
};

namespace {

QFuture<ConnectOutcome> finished(ConnectOutcome outcome) {
    QPromise<ConnectOutcome> promise;
    promise.start();
    promise.addResult(outcome);
    promise.finish();
    return promise.future();
}

// Several paths can end the same connection attempt, so the first outcome wins and later calls do
// nothing. A null promise is accepted too.
void settle(const std::shared_ptr<QPromise<ConnectOutcome>>& promise, ConnectOutcome outcome) {
    if (!promise || promise->future().isFinished()) return;
    promise->addResult(outcome);
    promise->finish();
}

// The exception is stored with its own type E, so a caller waiting on the future can catch
// DeviceNotConnectedException apart from RException.
template <typename E>
QFuture<void> failedFuture(const E& error) {
    QPromise<void> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return promise.future();
}

}  // namespace

SerialDevice::SerialDevice(std::shared_ptr<SerialBackend> backend, QObject* parent)
    : DeviceMixin(parent),
      backend_(backend ? std::move(backend) : std::make_shared<LibSerialPortBackend>()),
      receiveBuffer_([] { DeviceLog::lineCut(QStringLiteral("greeting or upgrade answer")); }) {}

// Closing stops each reader worker before the map destroys its connection.
SerialDevice::~SerialDevice() {
    for (auto& [name, port] : ports_) port->close();
}

void SerialDevice::scanDevices() {
    // A second call during a scan is dropped, so the timer below ends exactly the scan that
    // started it.
    if (scanningStream.value().value_or(false)) return;
    scanningStream.add(true);
    const QStringList names = backend_->listPortNames();
    portNamesStream.add(names);
    buildScanList(names);
    // The watcher is created by the first scan and then keeps running; later scans must not start
    // a second one.
    if (!portWatcher_) {
        portWatcher_ = new QTimer(this);
        connect(portWatcher_, &QTimer::timeout, this, &SerialDevice::watchPorts);
        portWatcher_->start(DeviceTimings::current().portWatchMs);
    }
    QTimer::singleShot(DeviceTimings::current().scanDurationMs, this, [this] { scanningStream.add(false); });
}

void SerialDevice::buildScanList(const QStringList& names) {
    // An empty system list keeps the last scan: the port watcher, not the list, notices a pulled cable.
    if (names.isEmpty()) return;
    WrapDeviceInfoList list;
    for (const QString& name : names) {
        const auto port = backend_->portInfo(name);
        // A port that is not on USB reports -1 for its ids and so drops out here, as does one that
        // has vanished since the names were listed.
        if (!port || port->vendorId != kVendorId || port->productId != kProductId) continue;
        auto info = std::make_shared<WrapDeviceInfo>();
        info->deviceId = generateDeviceId(*port);
        info->deviceType = DeviceConnectType::serial;
        info->scanData = *port;
        list << info;
    }
    // This is published even when no port matched, so a system list of other ports empties the
    // scan list.
    scanListStream.add(list);
}

// The connected port is looked up in the names published earlier, not in the fresh ones. If it
// vanishes, one tick publishes the shorter list and the next tick, finding the port missing there,
// disconnects. A read error reaches onPortLost without this delay.
void SerialDevice::watchPorts() {
    const QStringList latest = portNamesStream.value().value_or(QStringList{});
    if (!scanningStream.value().value_or(false) && TqHelper::currentSerialPort) {
        if (!latest.contains(*TqHelper::currentSerialPort)) {
            DeviceLog::ble(QStringLiteral("串口设备断开连接：") + *TqHelper::currentSerialPort);
            disconnectAllDevice();
            TqStatusWriter().set(TqHelper::currentSerialPort, std::nullopt);
        }
    }
    const QStringList now = backend_->listPortNames();
    // Comparing as sets keeps a mere change of order from counting as a change of ports.
    if (QSet<QString>(latest.begin(), latest.end()) != QSet<QString>(now.begin(), now.end())) {
        DeviceLog::ble(QStringLiteral("串口端口有变化：") + now.join(QStringLiteral(", ")));
        portNamesStream.add(now);
        buildScanList(now);
    }
}

QFuture<ConnectOutcome> SerialDevice::connectDevice(const WrapDeviceInfoPtr& requested,
                                                    const QString& source) {
    const WrapDeviceInfoPtr info = checkConnectDeviceIfNeed(requested);
    if (!info) return finished(ConnectOutcome::ignored);
    // Thrown to the caller directly, not through the future, and before any state has been
    // touched.
    if (info->deviceType != DeviceConnectType::serial || info->scanData.name.isEmpty()) {
        throw RInvalidException(QStringLiteral("not a serial port: ") + info->toString());
    }
    info->connectState = DeviceConnectState::connecting;
    addPendingConnectDevice(info);
    // Traces of an earlier link must go before the port opens: an old isHandshake would make the
    // first timed check succeed without any answer, and old bytes would run into the new
    // greeting's answer.
    isHandshake = false;
    handshakeResetPending_ = false;
    receiveBuffer_.clear();
    auto promise = std::make_shared<QPromise<ConnectOutcome>>();
    promise->start();
    const QFuture<ConnectOutcome> future = promise->future();

    try {
        DeviceLog::ble(QStringLiteral("准备连接:") + info->toString() + QStringLiteral(":") + source);
        // The generation stored here is copied into the timers below; raising connectGeneration_
        // later turns all of them into no-ops.
        pending_ = Pending{info, promise, {}, ++connectGeneration_};
        pending_.elapsed.start();

        QString error;
        std::unique_ptr<SerialConnection> port = backend_->open(info->scanData.name, &error);
        if (!port) {
            DeviceLog::ble(QStringLiteral("打开串口失败: ") + error);
            // The attempt is dropped from pending_ first, so a closeLink during failConnect's
            // pause cannot settle the promise as aborted.
            pending_ = {};
            ++connectGeneration_;
            failConnect(info, promise);
            return future;
        }
        SerialConnection* raw = port.get();
        // The signals are connected before the greeting is written, so no part of its answer is
        // missed.
        connect(raw, &SerialConnection::dataReceived, this,
                [this, info](const QByteArray& chunk) { onChunk(info, chunk); });
        connect(raw, &SerialConnection::readFailed, this,
                [this, info](const QString& readError) { onPortLost(info, readError); });
        // The key is scanData.name, while closeLink and portFor search by info->device(). The two
        // must give the same string for a serial device, or the port is never found again.
        ports_[info->scanData.name] = std::move(port);
        raw->write("##\n#N\n");
        const int generation = pending_.generation;
        // All checks are scheduled at once. With three checks 500 ms apart they would fall at 500,
        // 1000 and 1500 ms, and only the third could declare failure.
        for (int attempt = 1; attempt <= DeviceTimings::current().handshakeChecks; ++attempt) {
            QTimer::singleShot(DeviceTimings::current().handshakeCheckMs * attempt, this,
                               [this, attempt, generation] {
                                   if (generation == connectGeneration_) onHandshakeCheck(attempt);
                               });
        }
    } catch (const std::exception& e) {
        DeviceLog::ble(QStringLiteral("[") + info->toString() + QStringLiteral("]连接失败:") +
                       QString::fromUtf8(e.what()));
        pending_ = {};
        ++connectGeneration_;
        disconnectDevice(info);
        settle(promise, ConnectOutcome::aborted);
    }
    return future;
}

// A fallback to onChunk, which normally finishes the handshake itself as soon as the name arrives.
// Checks before the last one leave a silent engraver more time.
void SerialDevice::onHandshakeCheck(int attempt) {
    if (isHandshake) {
        finishHandshake(true);
    } else if (attempt >= DeviceTimings::current().handshakeChecks) {
        finishHandshake(false);
    }
}

// Ends the pending attempt, with seen telling whether the engraver named itself. Raising the
// generation silences the remaining timed checks, so a success reported from onChunk is not
// followed by a second result.
void SerialDevice::finishHandshake(bool seen) {
    const WrapDeviceInfoPtr info = pending_.info;
    const auto promise = pending_.promise;
    const qint64 elapsed = pending_.elapsed.elapsed();
    // This must come before closeLink below, which would settle a still pending promise as aborted
    // and leave failConnect unable to report failed.
    pending_ = {};
    ++connectGeneration_;
    if (!info) return;
    try {
        if (seen) {
            DeviceLog::ble(QStringLiteral("连接成功") + info->toString() +
                           QStringLiteral(":耗时:%1ms").arg(elapsed));
            info->connectState = DeviceConnectState::connected;
            addConnectDevice(info);
            TqStatusWriter().set(TqHelper::currentSerialPort, info->scanData.name);
            // The flag is raised before the reset byte goes out, so the banner that answers it is
            // already expected when it arrives.
            handshakeResetPending_ = true;
            const auto port = ports_.find(info->scanData.name);
            if (port != ports_.end()) port->second->write(QByteArray(1, char(0x18)));
            // Settled last, so whoever waits on the future finds the device registered and the
            // current port set.
            settle(promise, ConnectOutcome::connected);
            return;
        }
        DeviceLog::ble(QStringLiteral("串口连接成功，但是握手失败."));
        closeLink(info);
        failConnect(info, promise);
    } catch (const std::exception& e) {
        DeviceLog::ble(QStringLiteral("[") + info->toString() + QStringLiteral("]连接失败:") +
                       QString::fromUtf8(e.what()));
        disconnectDevice(info);
        settle(promise, ConnectOutcome::aborted);
    }
}

// The caller has already cleared pending_. State, promise and connectFailedStream change together
// after the pause, and until then the device stays in the pending list.
void SerialDevice::failConnect(const WrapDeviceInfoPtr& info,
                               const std::shared_ptr<QPromise<ConnectOutcome>>& promise) {
    DeviceLog::ble(QStringLiteral("打开串口") + info->scanData.name + QStringLiteral("失败."));
    QTimer::singleShot(DeviceTimings::current().connectFailPauseMs, this, [this, info, promise] {
        info->connectState = DeviceConnectState::disconnect;
        delPendingConnectDevice(info);
        settle(promise, ConnectOutcome::failed);
        connectFailedStream.add(info);
    });
}

void SerialDevice::onPortLost(const WrapDeviceInfoPtr& info, const QString& error) {
    DeviceLog::ble(QStringLiteral("串口读取失败: ") + info->toString() + QStringLiteral(" ") + error);
    // The reader has stopped for good: the engraver is gone now, whether or not the system still
    // lists its port, and a job streaming to it must fail at once rather than at the watcher's
    // next look.
    if (!isDeviceConnected(info->deviceId)) return;
    DeviceLog::ble(QStringLiteral("串口设备断开连接：") + info->scanData.name);
    disconnectAllDevice();
    // The shared current port is cleared only if it still names this port, so another one is left
    // alone.
    if (TqHelper::currentSerialPort == info->scanData.name) {
        TqStatusWriter().set(TqHelper::currentSerialPort, std::nullopt);
    }
}

// Takes down whatever depends on the port before the port itself: a running upgrade fails, a
// pending handshake is aborted, and only then is the connection closed. Without an open port it
// still does the first two.
void SerialDevice::closeLink(const WrapDeviceInfoPtr& info) {
    if (upgrade_ && upgrade_->info && upgrade_->info->device() == info->device()) {
        finishUpgrade(QStringLiteral("the engraver was disconnected"));
    }
    if (pending_.info && pending_.info->device() == info->device()) {
        settle(pending_.promise, ConnectOutcome::aborted);
        pending_ = {};
        ++connectGeneration_;
    }
    const auto it = ports_.find(info->device());
    if (it == ports_.end()) return;
    // The connection leaves the map before it is closed, so a lookup made from then on reports the
    // device as not connected.
    std::unique_ptr<SerialConnection> port = std::move(it->second);
    ports_.erase(it);
    try {
        port->close();
    } catch (const std::exception& e) {
        DeviceLog::ble(QStringLiteral("关闭串口失败: ") + QString::fromUtf8(e.what()));
    }
    // The port may be inside one of its own signals right now.
    port.release()->deleteLater();
}

// Before the handshake, bytes are gathered into whole answers; afterwards each chunk is passed on
// as it comes. An answer without the name is still published but leaves the handshake open for the
// next one.
void SerialDevice::onChunk(const WrapDeviceInfoPtr&, const QByteArray& chunk) {
    if (!isHandshake) {
        // The greeting's answer is published whole: the status listener, installed once the
        // handshake has ended, hears only the latest chunk, and it must carry the engraver's name.
        const auto answer = receiveBuffer_.add(chunk);
        if (!answer) return;
        onSelfDeviceDataReceived(*answer);
        // Lenient decoding: a stray byte must not hide the engraver's name.
        if (QString::fromUtf8(*answer).contains(QLatin1String("[Laser"))) {
            isHandshake = true;
            if (pending_.info) finishHandshake(true);
        }
        return;
    }
    onSelfDeviceDataReceived(chunk);
    // During an upgrade the chunk is also gathered, because an answer may arrive split over
    // several chunks and onUpgradeAnswer searches whole text.
    if (isUpgrading) {
        if (const auto answer = receiveBuffer_.add(chunk)) onUpgradeAnswer(QString::fromUtf8(*answer));
    }
}

void SerialDevice::refuseDuringUpgrade() const {
    if (upgrade_) {
        throw RException(QStringLiteral("a firmware upgrade is running; nothing else is sent until it ends"));
    }
}

void SerialDevice::writeData(const WrapDeviceInfoPtr& info, const QByteArray& bytes,
                             SerialConnection::WriteDone done) {
    refuseDuringUpgrade();
    writePort(info, bytes, std::move(done));
}

// The base class's writeData is called for its checks, which may throw; the bytes themselves go
// out through the returned port. done is taken by reference so the caller can still move it into
// the real write.
SerialConnection& SerialDevice::portFor(const WrapDeviceInfoPtr& info, const QByteArray& bytes,
                                        const SerialConnection::WriteDone& done) {
    DeviceMixin::writeData(info, bytes, done);
    if (!info) throw NoSupport(QStringLiteral("不支持的数据类型"));
    const auto it = ports_.find(info->device());
    if (it == ports_.end()) throw DeviceNotConnectedException();
    return *it->second;
}

// The upgrade sends through here rather than writeData, which would refuse its own packets while
// upgrade_ is set.
void SerialDevice::writePort(const WrapDeviceInfoPtr& info, const QByteArray& bytes,
                             SerialConnection::WriteDone done) {
    portFor(info, bytes, done).write(bytes, std::move(done));
}

void SerialDevice::armWrite(const WrapDeviceInfoPtr& info, const QByteArray& bytes, int okLines,
                            SerialConnection::WriteDone done) {
    refuseDuringUpgrade();
    portFor(info, bytes, done).armWrite(bytes, okLines, std::move(done));
}

bool SerialDevice::withdrawArmedWrite(const WrapDeviceInfoPtr& info) {
    const auto it = info ? ports_.find(info->device()) : ports_.end();
    return it != ports_.end() && it->second->withdrawArmedWrite();
}

// Refusals come back as failed futures, whereas writeData throws its own. The image is read
// completely before upgrade_ is created, so an unreadable or empty file changes no state.
QFuture<void> SerialDevice::upgradeFirmware(const WrapDeviceInfoPtr& info, const QString& path,
                                            std::function<void(double)> onProgressAction) {
    if (upgrade_) return failedFuture(RException(QStringLiteral("a firmware upgrade is already running")));
    if (!info || !isDeviceConnected(info->deviceId)) return failedFuture(DeviceNotConnectedException());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return failedFuture(
            RException(QStringLiteral("cannot read the firmware file %1: %2").arg(path, file.errorString())));
    }
    const QByteArray image = file.readAll();
    if (image.isEmpty())
        return failedFuture(RException(QStringLiteral("the firmware file %1 is empty").arg(path)));

    upgrade_ = std::make_unique<Upgrade>();
    upgrade_->info = info;
    upgrade_->packets = PacketBuilder::firmwarePackets(image);
    upgrade_->size = image.size();
    upgrade_->onProgress = std::move(onProgressAction);
    upgrade_->promise = std::make_shared<QPromise<void>>();
    upgrade_->promise->start();
    // Taken before the first write, because a write that throws leads to finishUpgrade, which
    // empties upgrade_.
    QFuture<void> future = upgrade_->promise->future();

    isUpgrading = true;
    receiveBuffer_.clear();
    const QPointer<SerialDevice> self(this);
    const int token = ++upgrade_->token;
    try {
        // The header line announces the image size in bytes: an image of 70000 bytes gives "M1
        // E70000". The first packet follows once the line is written and a pause has passed.
        writePort(info, QStringLiteral("M1 E%1\n").arg(image.size()).toUtf8(),
                  [self, token](const QString& error) {
                      if (!self || !self->upgrade_ || self->upgrade_->token != token) return;
                      if (!error.isEmpty()) return self->finishUpgrade(error);
                      QTimer::singleShot(DeviceTimings::current().upgradeHeaderPauseMs, self, [self] {
                          if (self && self->upgrade_) self->sendNextFirmwarePacket();
                      });
                  });
    } catch (const std::exception& e) {
        finishUpgrade(QString::fromUtf8(e.what()));
    }
    return future;
}

void SerialDevice::sendNextFirmwarePacket() {
    Upgrade& u = *upgrade_;
    // Reaching the end of the list is the one way to success. finishUpgrade destroys what u refers
    // to, so nothing may touch u after it.
    if (u.index >= u.packets.size()) return finishUpgrade({});
    // The previous packet's acknowledgement must be cleared before this one is written, or it
    // would count for both.
    isUpgradeAck = false;
    u.written = false;
    u.awaiting = true;
    const int token = ++u.token;
    const QByteArray packet = u.packets[u.index];
    const QPointer<SerialDevice> self(this);
    // The answer can be handled before the write's callback runs. Then onUpgradeAnswer only notes
    // it, and this step, called from that callback, moves on. In the usual order the write
    // finishes first and onUpgradeAnswer advances instead.
    auto advanceIfDone = [self, token] {
        if (!self || !self->upgrade_ || self->upgrade_->token != token) return;
        Upgrade& up = *self->upgrade_;
        if (!up.written || !self->isUpgradeAck) return;
        up.awaiting = false;
        up.index += 1;
        self->sendNextFirmwarePacket();
    };
    try {
        writePort(u.info, packet, [self, token, packet, advanceIfDone](const QString& error) {
            if (!self || !self->upgrade_ || self->upgrade_->token != token) return;
            if (!error.isEmpty()) return self->finishUpgrade(error);
            Upgrade& up = *self->upgrade_;
            up.written = true;
            // Two bytes of each packet do not count as image data: with a 256-byte image, a
            // 130-byte packet adds 128 and progress becomes 0.5.
            up.sent += packet.size() - 2;
            if (up.onProgress) up.onProgress(double(up.sent) / double(up.size));
            // The progress callback is the caller's code and may have ended the upgrade, which
            // would leave up dangling.
            if (!self->upgrade_ || self->upgrade_->token != token) return;
            // The wait for an answer starts when the packet has gone out, so time spent in the
            // write queue is not held against the engraver. Once the next packet is sent the token
            // differs and this timer does nothing.
            QTimer::singleShot(DeviceTimings::current().upgradePacketTimeoutMs, self, [self, token] {
                if (self && self->upgrade_ && self->upgrade_->token == token && self->upgrade_->awaiting) {
                    self->finishUpgrade(
                        QStringLiteral("no answer to firmware packet %1").arg(self->upgrade_->index + 1));
                }
            });
            advanceIfDone();
        });
    } catch (const std::exception& e) {
        finishUpgrade(QString::fromUtf8(e.what()));
    }
}

// Sorts an answer by the words it contains: "ok" and "end" acknowledge the packet, and "end" also
// stops onChunk from gathering further answers. Other text counts as a refusal only while a packet
// is awaited.
void SerialDevice::onUpgradeAnswer(const QString& text) {
    if (text.contains(QLatin1String("ok"))) {
        isUpgradeAck = true;
    } else if (text.contains(QLatin1String("end"))) {
        isUpgradeAck = true;
        isUpgrading = false;
    } else if (upgrade_ && upgrade_->awaiting && !text.contains(QLatin1String("upgrade ready"))) {
        // A late "upgrade ready" from a repeated request is no answer; anything else is a refusal.
        return finishUpgrade(QStringLiteral("the engraver refused firmware packet %1: %2")
                                 .arg(upgrade_->index + 1)
                                 .arg(text.trimmed()));
    }
    if (!upgrade_ || !upgrade_->awaiting || !isUpgradeAck) return;
    Upgrade& u = *upgrade_;
    // The acknowledgement stays noted in isUpgradeAck, and the write's callback picks it up.
    if (!u.written) return;
    u.awaiting = false;
    u.index += 1;
    // Outdates the answered packet's timeout and callback before the next packet starts.
    ++u.token;
    sendNextFirmwarePacket();
}

// Moving upgrade_ out first makes a nested or repeated call return at once, and code woken by the
// promise already sees no upgrade running. An empty error means success.
void SerialDevice::finishUpgrade(const QString& error) {
    std::unique_ptr<Upgrade> u = std::move(upgrade_);
    if (!u) return;
    if (error.isEmpty()) {
        u->promise->finish();
        return;
    }
    isUpgrading = false;
    DeviceLog::ble(QStringLiteral("固件升级失败: ") + error);
    u->promise->setException(std::make_exception_ptr(RException(error)));
    u->promise->finish();
}

}  // namespace kx

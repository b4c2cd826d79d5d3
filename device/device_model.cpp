#include "device/device_model.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QPromise>

#include "device/command_encoder.h"
#include "device/config/tq_device_keys.h"
#include "device/device_errors.h"
#include "device/device_log.h"
#include "device/device_timings.h"
#include "device/tq_helper.h"

namespace kx {

namespace {

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

template <typename T>
QFuture<T> failed(std::exception_ptr error) {
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

// Keeps the error's own type (DeviceNotConnectedException, NoSupport) for the caller.
template <typename T, typename E>
QFuture<T> failed(const E& error) {
    return failed<T>(std::make_exception_ptr(error));
}

QFuture<void> done() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

bool isHoldState(DeviceState state) {
    return state == DeviceState::DEVICE_STATE_HOLD_ENGRAVE || state == DeviceState::DEVICE_STATE_TEMP_HOLD ||
           state == DeviceState::DEVICE_STATE_VIBRATE_HOLD ||
           state == DeviceState::DEVICE_STATE_HOLD_ENGRAVE_PREVIEW;
}

}  // namespace

struct DeviceModel::Job {
    // Read and cut into packets as they go, so the job never sits in memory whole.
    std::unique_ptr<JobFile> file;
    int awaiting = 0;
    bool writing = false;
    // The packet after the one on its way, cut ahead. Armed on the link, it leaves from the link's
    // reader the moment the engraver has acknowledged the current one.
    std::optional<JobPacket> next;
    bool nextArmed = false;
    // Which arming is current, and whether its write reported back before its packet's turn: the
    // report can overtake the answers that set the write off on their way to this model.
    int armSerial = 0;
    std::optional<QString> nextWritten;
    // Why cutting the next packet failed; the job fails with it when that packet is due.
    std::optional<QString> nextError;
    // Between a status query and its answer (and a short pause after it), no packet goes out, so
    // an "ok" that answers the query itself is not taken for a job line's.
    bool statusPause = false;
    bool statusAnswered = false;
    int statusQuery = 0;
    qint64 lastStatusQueryMs = 0;
    qint64 lastReplyMs = 0;
    qint64 longestSilenceMs = 0;
    // When the current hold began; -1 while not held. Time on hold is not silence.
    qint64 heldSinceMs = -1;
    QPromise<SendFileResult> promise;
};

struct UpgradeRequest {
    QString path;
    std::function<void(double)> progress;
    QElapsedTimer elapsed;
    QPromise<void> promise;
};

DeviceModel::DeviceModel(QObject* parent)
    : QObject(parent), receiveBuffer([] { DeviceLog::lineCut(QStringLiteral("reply")); }) {
    silenceTimer_.setSingleShot(true);
    connect(&silenceTimer_, &QTimer::timeout, this, &DeviceModel::onSilenceTimeout);
}

DeviceModel::~DeviceModel() {
    dataSubscription_.cancel();
    eventSubscription_.cancel();
    if (job_) finishJob(SendFileResult::failed, QStringLiteral("the device model went away"), false);
}

std::shared_ptr<DeviceBean> DeviceModel::bean() const {
    return deviceLiveData.value().value_or(nullptr);
}

void DeviceModel::initDeviceModel() {
    if (!bean()) deviceLiveData.setValue(std::make_shared<DeviceBean>());
}

std::optional<QString> DeviceModel::nickName() const {
    const auto b = bean();
    return b ? b->nickName : std::nullopt;
}

void DeviceModel::setNickName(const QString& name) {
    if (const auto b = bean()) b->nickName = name;
}

SerialDevice* DeviceModel::serialDevice() const {
    const auto b = bean();
    return b ? b->serialDevice.data() : nullptr;
}

WrapDeviceInfoPtr DeviceModel::deviceInfo() const {
    const auto b = bean();
    return b ? b->deviceInfo : nullptr;
}

bool DeviceModel::onSerialLink() const {
    const auto info = deviceInfo();
    return info && info->deviceType == DeviceConnectType::serial && serialDevice();
}

bool DeviceModel::isConnected() const {
    const auto info = deviceInfo();
    return info && info->connectState == DeviceConnectState::connected;
}

BlueBleDevice* DeviceModel::blueBleDevice() const {
    const auto b = bean();
    return b ? b->blueBleDevice.data() : nullptr;
}

BlueSppDevice* DeviceModel::blueSppDevice() const {
    const auto b = bean();
    return b ? b->blueSppDevice.data() : nullptr;
}

bool DeviceModel::enterConnection(DeviceConnectType type, DeviceMixin* transport,
                                  const WrapDeviceInfoPtr& info) {
    const auto b = bean();
    if (!b || !transport || !info || info->connectState != DeviceConnectState::connected) return false;
    switch (type) {
        case DeviceConnectType::blueBle:
            if (!qobject_cast<BlueBleDevice*>(transport)) return false;
            b->blueBleDevice = static_cast<BlueBleDevice*>(transport);
            break;
        case DeviceConnectType::blueSpp:
            if (!qobject_cast<BlueSppDevice*>(transport)) return false;
            b->blueSppDevice = static_cast<BlueSppDevice*>(transport);
            break;
        case DeviceConnectType::serial:
            if (!qobject_cast<SerialDevice*>(transport)) return false;
            b->serialDevice = static_cast<SerialDevice*>(transport);
            break;
    }
    b->deviceInfo = info;
    initDataListener();
    // The serial engraver names itself in its replies; a Bluetooth one is known by what it
    // advertised.
    if (type != DeviceConnectType::serial) {
        const QString name = info->name();
        if (!name.isEmpty()) setNickName(name);
        const QString address = info->address();
        if (!address.isEmpty()) TqDeviceKeys::setLastConnectedDevice(address);
        if (!name.isEmpty()) TqStatusWriter().set(TqHelper::deviceName, std::optional<QString>(name));
    }
    return true;
}

void DeviceModel::initDataListener() {
    if (listenerInstalled_) return;
    DeviceMixin* transport = nullptr;
    const auto info = deviceInfo();
    switch (info ? info->deviceType : DeviceConnectType::serial) {
        case DeviceConnectType::blueBle:
            transport = blueBleDevice();
            break;
        case DeviceConnectType::blueSpp:
            transport = blueSppDevice();
            break;
        case DeviceConnectType::serial:
            transport = serialDevice();
            break;
    }
    // A bean without the transport has nothing to listen to yet.
    if (!transport) return;
    listenerInstalled_ = true;
    listenedTransport_ = transport;
    dataSubscription_ =
        transport->deviceDataStream.listen(this, [this](const auto& chunk) { onData(chunk); });
    eventSubscription_ = transport->connectEventStream.listen(
        this, [this](const auto& info) { onConnectEvent(info); }, false);
}

void DeviceModel::onData(const std::optional<QByteArray>& chunk) {
    if (!chunk || chunk->isEmpty()) return;
    if (job_) {
        const qint64 now = nowMs();
        job_->longestSilenceMs = std::max(job_->longestSilenceMs, silenceSoFar(now));
        job_->lastReplyMs = now;
        if (job_->heldSinceMs >= 0) job_->heldSinceMs = now;
        armSilenceTimer();
    }
    const auto buffer = receiveBuffer.add(*chunk);
    if (!buffer) return;
    apply(ReplyParser::parse(*buffer, isSending));
    pumpJob();
}

void DeviceModel::apply(const StatusReport& r) {
    if (r.state) TqStatusWriter().set(TqHelper::deviceState, *r.state);
    followHold();
    if (r.vibrateHold) {
        QTimer::singleShot(DeviceTimings::current().vibrateResetDelayMs, this, [this] {
            // A shaken engraver's job is lost, not stopped by the user.
            if (job_) {
                finishJob(SendFileResult::failed, QStringLiteral("the engraver was shaken"), false);
            }
            sendCommand(CommandType::ACTION_ENGRAVE_RESET);
        });
    }
    if (r.temperature) TqStatusWriter().set(TqHelper::temperature, r.temperature);
    if (r.mode) TqStatusWriter().set(TqHelper::deviceMode, *r.mode);
    if (r.free) TqStatusWriter().set(TqHelper::deviceFree, *r.free);
    if (r.macAddress) TqStatusWriter().set(TqHelper::macAddress, r.macAddress);
    if (r.rs485) TqStatusWriter().set(TqHelper::rs485, r.rs485);
    if (r.firmwareVersion) TqStatusWriter().set(TqHelper::firmwareVersion, r.firmwareVersion);
    if (r.audioHint) TqStatusWriter().set(TqHelper::audioHint, r.audioHint);
    if (r.end && progressCallback) {
        // A copy: the callback may end the job that installed it.
        auto callback = progressCallback;
        callback(1.0);
    }
    if (r.deviceName) {
        setNickName(*r.deviceName);
        TqStatusWriter().set(TqHelper::deviceName, r.deviceName);
    }
    if (r.upgradeReady) isUpgradeReady = true;
    if (r.resetBanner) {
        // Both resets of our own: a reset command, and the link's reset after its handshake.
        auto* serial = qobject_cast<SerialDevice*>(listenedTransport_.data());
        const bool handshakeReset = serial && serial->takeHandshakeReset();
        const bool unexpected = !isResetExpected && !handshakeReset;
        if (unexpected) TqStatusWriter().set(TqHelper::deviceState, DeviceState::DEVICE_STATE_RESET);
        if (!handshakeReset) isResetExpected = false;
        // The engraver lost the lines it had queued: the rest of the job would run from the
        // wrong place.
        if (unexpected && job_) {
            isSending = false;
            return finishJob(SendFileResult::failed, QStringLiteral("the engraver restarted during the job"));
        }
    }
    if (job_ && job_->statusPause && r.statusReport && !job_->statusAnswered) {
        job_->statusAnswered = true;
        const int query = job_->statusQuery;
        QTimer::singleShot(DeviceTimings::current().statusQueryPauseMs, this,
                           [this, query] { releaseStatusPause(query); });
    }
    if (isSending) {
        // Only lines sent and not yet answered can be acknowledged: an extra "ok" (an engraver
        // may answer the status query with one) must not count for a line still to come.
        const qint64 open = job_ ? std::max<qint64>(0, job_->awaiting - ackCount) : r.okCount;
        if (r.okCount > open) L::w(QStringLiteral("多余的ok: %1").arg(r.okCount - open));
        ackCount += std::min<qint64>(r.okCount, open);
        if (job_ && !r.errorLines.isEmpty()) {
            finishJob(SendFileResult::failed,
                      QStringLiteral("the engraver refused a line: ") + r.errorLines.first());
        } else if (job_ && job_->nextArmed && ackCount >= job_->awaiting) {
            settleArmedPacket();
        }
    }
}

void DeviceModel::onConnectEvent(const std::optional<WrapDeviceInfoPtr>& info) {
    if (!info || !*info) return;
    const auto current = deviceInfo();
    if (current && **info == *current) emit connectionChanged();
    if (!job_) return;
    if (current && **info == *current && (*info)->connectState != DeviceConnectState::connected) {
        endJobOnLostLink();
    }
}

void DeviceModel::endJobOnLostLink() {
    finishJob(SendFileResult::failed, QStringLiteral("the engraver was disconnected"));
    // Nothing runs any more on our side, and an engraver found on the port again has started
    // afresh: a hold of ours or the last reported run would make the next job wait for a "~" or
    // join a job that is gone.
    isPaused = false;
    markIdle();
}

QFuture<void> DeviceModel::sendCommand(CommandType type, const QList<int>& params) {
    if (!isConnected()) return done();
    if (int(type) < 0 || int(type) > int(CommandType::ACTION_CONTROL_LIFT)) {
        return failed<void>(NoSupport(QStringLiteral("不支持的命令类型")));
    }
    if (type != CommandType::ACTION_STOP_SEND_FILE && isUpgradingFirmware()) {
        return failed<void>(
            RException(QStringLiteral("a firmware upgrade is running; commands wait until it ends")));
    }
    if (type == CommandType::QUERY_DEVICE_INFO && isSending) {
        TqStatusWriter().set(TqHelper::deviceState, DeviceState::DEVICE_STATE_ENGRAVE);
        return done();
    }
    if (type == CommandType::ACTION_STOP_SEND_FILE) {
        L::d(QStringLiteral("收到停止发送文件的命令"));
        if (const auto info = deviceInfo()) info->isStopSend = true;
        pumpJob();
        return done();
    }
    QByteArray bytes;
    try {
        bytes = CommandEncoder::encode(type, params, TqHelper::deviceName.value_or(QString()));
    } catch (...) {
        return failed<void>(std::current_exception());
    }
    switch (type) {
        case CommandType::ACTION_ENGRAVE_HOLD:
            isPaused = true;
            break;
        case CommandType::ACTION_ENGRAVE_CONTINUE:
            isPaused = false;
            break;
        case CommandType::ACTION_ENGRAVE_RESET:
            isResetExpected = true;
            isSending = false;
            isPaused = false;
            TqStatusWriter().set(TqHelper::deviceState, DeviceState::DEVICE_STATE_IDLE);
            break;
        default:
            break;
    }
    followHold();

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const int pacing = CommandEncoder::pacingMs(type);
    const QPointer<DeviceModel> self(this);
    auto paced = [self, promise, pacing](const QString& error) {
        if (!error.isEmpty()) L::e(QStringLiteral("写入命令失败: ") + error);
        QTimer::singleShot(pacing, self ? static_cast<QObject*>(self) : QCoreApplication::instance(),
                           [promise] { promise->finish(); });
    };
    SerialDevice* serial = serialDevice();
    if (!serial) {
        paced({});
    } else {
        try {
            serial->writeData(deviceInfo(), bytes, paced);
        } catch (const std::exception& e) {
            paced(QString::fromUtf8(e.what()));
        }
    }
    // A reset ends a running stream, a continue releases it.
    pumpJob();
    return promise->future();
}

QFuture<SendFileResult> DeviceModel::sendFile(const QString& path, std::function<void(double)> progress) {
    if (job_) return failed<SendFileResult>(RException(QStringLiteral("a job is already being sent")));
    if (isUpgradingFirmware()) {
        return failed<SendFileResult>(RException(QStringLiteral("a firmware upgrade is running")));
    }
    if (isConnected() && !onSerialLink()) {
        // The Bluetooth links only listen: a job sent over one would never be acknowledged.
        return failed<SendFileResult>(
            RException(QStringLiteral("jobs are sent over the USB serial link only")));
    }
    std::unique_ptr<JobFile> file;
    try {
        file = std::make_unique<JobFile>(path);
    } catch (const RException& e) {
        L::e(e.message());
        return failed<SendFileResult>(e);
    }

    if (const auto info = deviceInfo()) info->isStopSend = false;
    progressCallback = std::move(progress);
    DeviceLog::ble(QStringLiteral("串口打印的GCode文件大小：%1, 文件行数： %2")
                       .arg(file->size())
                       .arg(file->lineCount()));
    if (progressCallback) {
        auto callback = progressCallback;
        callback(1.0);
    }
    isSending = true;
    ackCount = 0;
    TqStatusWriter().set(TqHelper::sendProgress, 0);

    job_ = std::make_unique<Job>();
    job_->file = std::move(file);
    job_->lastStatusQueryMs = nowMs();
    job_->lastReplyMs = nowMs();
    job_->promise.start();
    QFuture<SendFileResult> future = job_->promise.future();
    followHold();
    armSilenceTimer();
    pumpJob();
    return future;
}

void DeviceModel::markIdle() {
    TqStatusWriter().set(TqHelper::deviceState, DeviceState::DEVICE_STATE_IDLE);
}

void DeviceModel::endPreview() {
    markIdle();
}

void DeviceModel::forgetJob() {
    markIdle();
}

void DeviceModel::clearJobProgress() {
    TqStatusWriter().set(TqHelper::sendProgress, 0);
}

qint64 DeviceModel::jobSilenceLimitMs() const {
    if (!job_) return 0;
    const qint64 base = DeviceTimings::current().jobSilenceTimeoutMs;
    return std::min<qint64>(std::max<qint64>(base, 4 * job_->longestSilenceMs), 24 * 3600 * 1000);
}

bool DeviceModel::isHeld() const {
    return isPaused || isHoldState(TqHelper::deviceState);
}

qint64 DeviceModel::silenceSoFar(qint64 now) const {
    return (job_->heldSinceMs >= 0 ? job_->heldSinceMs : now) - job_->lastReplyMs;
}

void DeviceModel::followHold() {
    if (!job_) return;
    const qint64 now = nowMs();
    const bool held = isHeld();
    if (held && job_->heldSinceMs < 0) {
        job_->heldSinceMs = now;
    } else if (!held && job_->heldSinceMs >= 0) {
        // The silence before the hold still counts; the hold itself does not.
        job_->lastReplyMs += now - job_->heldSinceMs;
        job_->heldSinceMs = -1;
    }
    armSilenceTimer();
}

void DeviceModel::armSilenceTimer() {
    if (!job_) return;
    if (job_->heldSinceMs >= 0) {
        // A hold can last as long as the user likes; the timer only looks whether it still holds.
        silenceTimer_.start(int(std::min<qint64>(jobSilenceLimitMs(), 1000)));
        return;
    }
    silenceTimer_.start(int(std::max<qint64>(0, jobSilenceLimitMs() - silenceSoFar(nowMs()))));
}

void DeviceModel::onSilenceTimeout() {
    if (!job_) return;
    // The engraver may also hold, or stop holding, on its own (a status report says so).
    followHold();
    if (job_->heldSinceMs >= 0) return;
    const qint64 silence = silenceSoFar(nowMs());
    if (silence < jobSilenceLimitMs()) return armSilenceTimer();
    finishJob(SendFileResult::failed, QStringLiteral("the engraver has not answered for %1 ms").arg(silence));
}

void DeviceModel::queryStatusDuringJob(const WrapDeviceInfoPtr& info) {
    Job& job = *job_;
    job.lastStatusQueryMs = nowMs();
    try {
        serialDevice()->writeData(info, "@\n");
    } catch (const std::exception& e) {
        L::e(QStringLiteral("状态查询失败: ") + QString::fromUtf8(e.what()));
    }
    job.statusPause = true;
    job.statusAnswered = false;
    const int query = ++job.statusQuery;
    // An engraver that does not answer the query holds the job up only briefly.
    QTimer::singleShot(DeviceTimings::current().statusAnswerWaitMs, this,
                       [this, query] { releaseStatusPause(query); });
}

void DeviceModel::releaseStatusPause(int query) {
    if (!job_ || !job_->statusPause || job_->statusQuery != query) return;
    job_->statusPause = false;
    pumpJob();
}

void DeviceModel::pumpJob() {
    if (!job_) return;
    Job& job = *job_;
    const auto info = deviceInfo();
    if (!isSending || (info && info->isStopSend)) return finishJob(SendFileResult::stopped);
    if (!isConnected() || !onSerialLink()) return endJobOnLostLink();
    if (job.writing || job.statusPause) return;
    if (job.awaiting > 0) {
        if (isPaused || ackCount < job.awaiting) return;
        if (job.nextArmed) {
            settleArmedPacket();
            if (job.writing) return;  // the armed packet had left
        }
        ackCount = 0;
        job.awaiting = 0;
        if (nowMs() - job.lastStatusQueryMs > DeviceTimings::current().statusQueryIntervalMs) {
            return queryStatusDuringJob(info);
        }
    }
    // A hold that came while a status query was being answered keeps the next packet back too.
    if (isPaused) return;
    JobPacket packet;
    if (job.nextError) return finishJob(SendFileResult::failed, *job.nextError);
    if (job.next) {
        packet = std::move(*job.next);
        job.next.reset();
    } else {
        try {
            if (!job.file->next(&packet)) return finishJob(SendFileResult::completed);
        } catch (const RException& e) {
            // The file changed under the job after it was checked.
            return finishJob(SendFileResult::failed, e.message());
        }
    }
    job.awaiting = packet.lineCount;
    job.writing = true;
    try {
        serialDevice()->writeData(info, packet.bytes, packetWritten());
    } catch (const std::exception& e) {
        reportPacket(packet);
        return finishJob(SendFileResult::failed,
                         QStringLiteral("write failed: ") + QString::fromUtf8(e.what()));
    }
    // Logged and shown once the packet is on its way: the engraver idles until it arrives.
    reportPacket(packet);
    armNextPacket();
}

SerialConnection::WriteDone DeviceModel::packetWritten() {
    const QPointer<DeviceModel> self(this);
    Job* token = job_.get();
    return [self, token](const QString& error) {
        if (!self || self->job_.get() != token) return;
        self->job_->writing = false;
        if (!error.isEmpty())
            return self->finishJob(SendFileResult::failed, QStringLiteral("write failed: ") + error);
        self->pumpJob();
    };
}

void DeviceModel::reportPacket(const JobPacket& packet) {
    L::i(QStringLiteral("当前序列：%1, 需要ack数目：%2, 发送数据长度：%3")
             .arg(packet.endLine)
             .arg(packet.lineCount)
             .arg(packet.bytes.size()));
    const int percent = int(qint64(packet.endLine) * 100 / std::max(1, job_->file->lineCount()));
    TqStatusWriter().set(TqHelper::sendProgress, percent == 0 ? 1 : percent);
}

// Cuts the next packet and arms it on the link behind the one just written. Nothing is armed while
// the job holds, or when the status query is due: that goes out between two packets the usual way.
void DeviceModel::armNextPacket() {
    Job& job = *job_;
    if (job.nextArmed || job.nextError || isPaused || job.statusPause || job.awaiting <= 0) return;
    if (nowMs() - job.lastStatusQueryMs > DeviceTimings::current().statusQueryIntervalMs) return;
    if (!job.next) {
        JobPacket packet;
        try {
            if (!job.file->next(&packet)) return;
        } catch (const RException& e) {
            job.nextError = e.message();
            return;
        }
        job.next = std::move(packet);
    }
    const QPointer<DeviceModel> self(this);
    Job* token = &job;
    const int serial = ++job.armSerial;
    job.nextWritten.reset();
    auto written = [self, token, serial, whenCurrent = packetWritten()](const QString& error) {
        if (!self || self->job_.get() != token) return;
        Job& j = *self->job_;
        if (j.nextArmed && j.armSerial == serial) {
            j.nextWritten = error;
            return;
        }
        whenCurrent(error);
    };
    try {
        serialDevice()->armWrite(deviceInfo(), job.next->bytes, job.awaiting, written);
        job.nextArmed = true;
    } catch (const std::exception&) {
        // Not armed: the packet goes out the usual way, where a failed write ends the job.
    }
}

// The current packet is acknowledged in full: the armed one either left already, and the job goes
// on with it, or it is taken back and written the usual way.
void DeviceModel::settleArmedPacket() {
    Job& job = *job_;
    job.nextArmed = false;
    SerialDevice* serial = serialDevice();
    if (!serial || !serial->withdrawArmedWrite(deviceInfo())) return;
    JobPacket packet = std::move(*job.next);
    job.next.reset();
    ackCount = 0;
    job.awaiting = packet.lineCount;
    job.writing = !job.nextWritten;
    reportPacket(packet);
    if (job.nextWritten && !job.nextWritten->isEmpty()) {
        return finishJob(SendFileResult::failed, QStringLiteral("write failed: ") + *job.nextWritten);
    }
    armNextPacket();
}

void DeviceModel::finishJob(SendFileResult::Outcome outcome, const QString& error, bool stopEngraver) {
    std::unique_ptr<Job> job = std::move(job_);
    if (!job) return;
    if (job->nextArmed) {
        if (SerialDevice* serial = serialDevice()) serial->withdrawArmedWrite(deviceInfo());
    }
    silenceTimer_.stop();
    isSending = false;
    // The job's callback goes with the job: a later "end" (a firmware upgrade's) is not its end.
    progressCallback = nullptr;
    if (outcome == SendFileResult::completed) TqStatusWriter().set(TqHelper::sendProgress, 100);
    if (outcome == SendFileResult::failed) {
        L::e(QStringLiteral("文件传输失败: ") + error);
        DeviceLog::ble(QStringLiteral("文件传输失败: ") + error);
        // Stop the engraver on the lines it already has, and show it as reset, not as done.
        if (stopEngraver && isConnected() && onSerialLink() &&
            TqHelper::deviceState != DeviceState::DEVICE_STATE_RESET) {
            isPaused = false;
            try {
                serialDevice()->writeData(deviceInfo(), QByteArray(1, char(0x18)));
            } catch (const std::exception& e) {
                L::e(QStringLiteral("复位失败: ") + QString::fromUtf8(e.what()));
            }
            TqStatusWriter().set(TqHelper::deviceState, DeviceState::DEVICE_STATE_RESET);
        }
    }
    job->promise.addResult(SendFileResult{outcome, error});
    job->promise.finish();
}

bool DeviceModel::isUpgradingFirmware() const {
    const SerialDevice* serial = serialDevice();
    return upgrade_ || (serial && serial->isFirmwareUpgradeRunning());
}

QFuture<void> DeviceModel::upgradeFirmware(const QString& path, std::function<void(double)> progress) {
    if (!onSerialLink() || !isConnected()) return failed<void>(DeviceNotConnectedException());
    if (job_) return failed<void>(RException(QStringLiteral("a job is being sent")));
    if (isUpgradingFirmware())
        return failed<void>(RException(QStringLiteral("a firmware upgrade is already running")));
    auto request = std::make_shared<UpgradeRequest>();
    request->path = path;
    request->progress = std::move(progress);
    request->elapsed.start();
    request->promise.start();
    isUpgradeReady = false;
    upgrade_ = request;
    QFuture<void> future = request->promise.future();
    requestUpgrade(request);
    return future;
}

void DeviceModel::finishUpgrade(const std::shared_ptr<UpgradeRequest>& request, std::exception_ptr error) {
    if (upgrade_ == request) upgrade_.reset();
    if (error) request->promise.setException(error);
    request->promise.finish();
}

void DeviceModel::requestUpgrade(const std::shared_ptr<UpgradeRequest>& request) {
    const QPointer<DeviceModel> self(this);
    auto fail = [self, request](auto error) {
        DeviceLog::ble(QStringLiteral("固件升级失败: ") + error.message());
        if (self) {
            self->finishUpgrade(request, std::make_exception_ptr(error));
        } else {
            request->promise.setException(std::make_exception_ptr(error));
            request->promise.finish();
        }
    };
    SerialDevice* serial = serialDevice();
    if (!serial || !isConnected()) return fail(DeviceNotConnectedException());
    if (isUpgradeReady) {
        serial
            ->upgradeFirmware(deviceInfo(), request->path, request->progress)
            // The model may go before the link ends the upgrade; the application, which outlives
            // the future, takes the end, and the asker hears of it either way.
            .then(QCoreApplication::instance(), [self, request](QFuture<void> result) {
                std::exception_ptr error;
                try {
                    result.waitForFinished();
                } catch (...) {
                    error = std::current_exception();
                }
                if (self) {
                    self->finishUpgrade(request, error);
                } else {
                    if (error) request->promise.setException(error);
                    request->promise.finish();
                }
            });
        return;
    }
    if (request->elapsed.elapsed() > DeviceTimings::current().upgradeReadyTimeoutMs) {
        return fail(RException(QStringLiteral("the engraver did not get ready for the upgrade")));
    }
    try {
        serial->writeData(deviceInfo(), "M10003\n", [self, request, fail](const QString& error) {
            if (!self) return;
            if (!error.isEmpty()) return fail(RException(QStringLiteral("write failed: ") + error));
            QTimer::singleShot(DeviceTimings::current().upgradeRequestMs, self, [self, request] {
                if (self) self->requestUpgrade(request);
            });
        });
    } catch (const DeviceNotConnectedException& e) {
        fail(e);
    } catch (const RException& e) {
        fail(e);
    }
}

}  // namespace kx

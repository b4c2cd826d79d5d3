#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "device/device_bean.h"
#include "device/device_enums.h"
#include "device/packet_builder.h"
#include "device/reply_parser.h"
#include "foundation/stream/live_stream_controller.h"
#include "foundation/viewmodel/live_data.h"
#include "foundation/viewmodel/view_model.h"

namespace kx {

struct UpgradeRequest;

// How a job stream ended.
struct SendFileResult {
    enum Outcome { completed, stopped, failed };
    Outcome outcome = completed;
    // Why a failed stream failed.
    QString error;
};

// The process-wide link to the engraver: sends commands, streams jobs, upgrades the firmware, and
// turns the engraver's replies into the shared status (TqHelper). Registered once as a view model;
// screens look it up by type.
class DeviceModel : public QObject, public ViewModel {
    Q_OBJECT
public:
    explicit DeviceModel(QObject* parent = nullptr);
    ~DeviceModel() override;

    bool isSending = false;
    // The next reset banner answers a reset of our own and is no news.
    bool isResetExpected = false;
    qint64 ackCount = 0;
    ReplyGatherer receiveBuffer;
    std::function<void(double)> progressCallback;
    bool isPaused = false;
    bool isUpgradeReady = false;
    // The current device; empty until initDeviceModel.
    MutableErrorLiveData<std::shared_ptr<DeviceBean>> deviceLiveData = vmData<std::shared_ptr<DeviceBean>>();

    void initDeviceModel();
    // Listens to the current transport's replies; once per model, later calls do nothing.
    void initDataListener();

    // Writes one command and completes after its pacing delay. Does nothing while no engraver is
    // connected. Fails before writing for an unknown command or missing parameters, and while a
    // firmware upgrade runs; a failed write is logged, not reported.
    QFuture<void> sendCommand(CommandType type, const QList<int>& cmdParameters = {});

    // Streams a job file in packets of whole lines, one "ok" per line, and ends with how it went.
    // Fails before anything is sent when the file cannot be read or holds a line that can never
    // be sent, a job is already streaming, or a firmware upgrade runs.
    QFuture<SendFileResult> sendFile(const QString& path, std::function<void(double)> progress);

    // Asks the engraver into its upgrade mode and sends the firmware image. Until it ends, every
    // other write is refused.
    QFuture<void> upgradeFirmware(const QString& path, std::function<void(double)> progress);
    bool isUpgradingFirmware() const;

    // How long the running job waits for a silent engraver before it gives up; 0 without a job.
    qint64 jobSilenceLimitMs() const;

    std::optional<QString> nickName() const;
    void setNickName(const QString& name);
    SerialDevice* serialDevice() const;
    BlueBleDevice* blueBleDevice() const;
    BlueSppDevice* blueSppDevice() const;
    WrapDeviceInfoPtr deviceInfo() const;
    bool isConnected() const;

    // Makes a device that the transport reports connected the current one: the transport goes
    // into the bean under its kind, the replies are listened to, and a Bluetooth engraver's name
    // and address are kept. A device that is not connected, or a transport of another kind than
    // the type, changes nothing; false then.
    bool enterConnection(DeviceConnectType type, DeviceMixin* transport, const WrapDeviceInfoPtr& info);

    // What the screens may ask of the engraver's status, which otherwise only its replies set. Each
    // holds until the engraver's next report says otherwise.
    // The frame preview is over: its link is gone, or the panel closed without one.
    void endPreview();
    // The user has given up the job the engraver was said to run (its link is gone, or its
    // transfer failed): the engraver counts as idle.
    void forgetJob();
    // The finished job's progress is no longer shown.
    void clearJobProgress();

signals:
    // The current device's link came up or went down.
    void connectionChanged();

private:
    struct Job;

    void onData(const std::optional<QByteArray>& chunk);
    void apply(const StatusReport& report);
    void onConnectEvent(const std::optional<WrapDeviceInfoPtr>& info);
    void pumpJob();
    SerialConnection::WriteDone packetWritten();
    void reportPacket(const JobPacket& packet);
    void armNextPacket();
    void settleArmedPacket();
    void finishJob(SendFileResult::Outcome outcome, const QString& error = {}, bool stopEngraver = true);
    void endJobOnLostLink();
    // The engraver is taken as idle.
    void markIdle();
    void armSilenceTimer();
    void onSilenceTimeout();
    bool isHeld() const;
    void followHold();
    qint64 silenceSoFar(qint64 now) const;
    void queryStatusDuringJob(const WrapDeviceInfoPtr& info);
    void releaseStatusPause(int query);
    void requestUpgrade(const std::shared_ptr<UpgradeRequest>& request);
    void finishUpgrade(const std::shared_ptr<UpgradeRequest>& request, std::exception_ptr error);

    std::shared_ptr<DeviceBean> bean() const;
    // Whether the current device is reached over the serial transport, the one link that writes.
    bool onSerialLink() const;

    bool listenerInstalled_ = false;
    QPointer<DeviceMixin> listenedTransport_;
    LiveStreamSubscription dataSubscription_;
    LiveStreamSubscription eventSubscription_;
    std::unique_ptr<Job> job_;
    std::shared_ptr<UpgradeRequest> upgrade_;
    QTimer silenceTimer_;
};

}  // namespace kx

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

namespace kx {

// How a job stream ended.
struct SendFileResult {
    enum Outcome { completed, stopped, failed };
    Outcome outcome = completed;
    // Why a failed stream failed.
    QString error;
};

// The process-wide link to the engraver: sends commands, streams jobs, upgrades the firmware, and
// turns the engraver's replies into the shared status (TqHelper).
class DeviceModel : public QObject {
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
    LiveStreamController<std::shared_ptr<DeviceBean>> deviceLiveData;

    void initDeviceModel();
    // Listens to the current transport's replies; once per model, later calls do nothing.
    void initDataListener();

    // Writes one command and completes after its pacing delay. Does nothing while no engraver is
    // connected. Fails before writing for an unknown command or missing parameters; a failed
    // write is logged, not reported.
    QFuture<void> sendCommand(CommandType type, const QList<int>& cmdParameters = {});

    // Streams a job file in packets of whole lines, one "ok" per line, and ends with how it went.
    // Fails before anything is sent when the file cannot be read or holds a line that can never
    // be sent, or a job is already streaming.
    QFuture<SendFileResult> sendFile(const QString& path, std::function<void(double)> progress);

    // Asks the engraver into its upgrade mode and sends the firmware image.
    QFuture<void> upgradeFirmware(const QString& path, std::function<void(double)> progress);

    std::optional<QString> nickName() const;
    void setNickName(const QString& name);
    SerialDevice* serialDevice() const;
    WrapDeviceInfoPtr deviceInfo() const;
    bool isConnected() const;

private:
    struct Job;

    void onData(const std::optional<QByteArray>& chunk);
    void apply(const StatusReport& report);
    void onConnectEvent(const std::optional<WrapDeviceInfoPtr>& info);
    void pumpJob();
    void finishJob(SendFileResult::Outcome outcome, const QString& error = {}, bool stopEngraver = true);
    void armSilenceTimer();
    void requestUpgrade(const std::shared_ptr<struct UpgradeRequest>& request);

    std::shared_ptr<DeviceBean> bean() const;

    bool listenerInstalled_ = false;
    QPointer<SerialDevice> listenedTransport_;
    LiveStreamSubscription dataSubscription_;
    LiveStreamSubscription eventSubscription_;
    std::unique_ptr<Job> job_;
    QTimer silenceTimer_;
};

}  // namespace kx

#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "device/device_mixin.h"
#include "device/reply_parser.h"

namespace kx {

// The USB serial link to the engraver: finds the engraver's bridge (vendor 0x1A86, product
// 0x7523), connects with the greeting handshake, watches the system's ports, writes bytes and
// sends firmware images.
class SerialDevice : public DeviceMixin {
    Q_OBJECT
public:
    static constexpr int kVendorId = 0x1A86;
    static constexpr int kProductId = 0x7523;

    // Without a backend the system's ports are reached through libserialport.
    explicit SerialDevice(std::shared_ptr<SerialBackend> backend = nullptr, QObject* parent = nullptr);
    ~SerialDevice() override;

    void scanDevices() override;
    QFuture<ConnectOutcome> connectDevice(const WrapDeviceInfoPtr& info, const QString& source) override;
    // Also refuses, with RException, every write while a firmware image is being sent: a byte of
    // anything else inside a firmware packet would corrupt the image.
    void writeData(const WrapDeviceInfoPtr& info, const QByteArray& bytes,
                   SerialConnection::WriteDone done = {}) override;
    // As SerialConnection::armWrite on the device's port; refused like writeData.
    void armWrite(const WrapDeviceInfoPtr& info, const QByteArray& bytes, int okLines,
                  SerialConnection::WriteDone done);
    // As SerialConnection::withdrawArmedWrite; false without the port.
    bool withdrawArmedWrite(const WrapDeviceInfoPtr& info);
    // Sends the firmware image in checksummed packets, one answer each. Fails when the device is
    // not connected, the file cannot be read, a write fails, or an answer is missing or wrong.
    QFuture<void> upgradeFirmware(const WrapDeviceInfoPtr& info, const QString& path,
                                  std::function<void(double)> onProgressAction);

    // From the image's header line until the last packet's answer.
    bool isFirmwareUpgradeRunning() const { return upgrade_ != nullptr; }

    bool isUpgrading = false;
    bool isUpgradeAck = false;
    bool isHandshake = false;
    // The port names last published for the scan, as the watcher compares them.
    LiveStreamController<QStringList> portNamesStream;

    // Whether the link reset the engraver after its handshake and the banner answering that reset
    // has not been read yet; reading clears it. That banner is no unexpected restart.
    bool takeHandshakeReset() { return std::exchange(handshakeResetPending_, false); }
    bool isHandshakeResetPending() const { return handshakeResetPending_; }

protected:
    void closeLink(const WrapDeviceInfoPtr& info) override;

private:
    struct Upgrade;

    void buildScanList(const QStringList& names);
    void watchPorts();
    void onChunk(const WrapDeviceInfoPtr& info, const QByteArray& chunk);
    void onHandshakeCheck(int attempt);
    void finishHandshake(bool seen);
    void failConnect(const WrapDeviceInfoPtr& info, const std::shared_ptr<QPromise<ConnectOutcome>>& promise);
    void onPortLost(const WrapDeviceInfoPtr& info, const QString& error);
    void writePort(const WrapDeviceInfoPtr& info, const QByteArray& bytes, SerialConnection::WriteDone done);
    void refuseDuringUpgrade() const;
    // The device's open port, once the link's checks on a write passed.
    SerialConnection& portFor(const WrapDeviceInfoPtr& info, const QByteArray& bytes,
                              const SerialConnection::WriteDone& done);
    void sendNextFirmwarePacket();
    void onUpgradeAnswer(const QString& text);
    void finishUpgrade(const QString& error);

    std::shared_ptr<SerialBackend> backend_;
    std::map<QString, std::unique_ptr<SerialConnection>> ports_;
    // The greeting's answer, then the firmware upgrade's answers.
    ReplyGatherer receiveBuffer_;
    QTimer* portWatcher_ = nullptr;

    // The connection waiting for its handshake.
    struct Pending {
        WrapDeviceInfoPtr info;
        std::shared_ptr<QPromise<ConnectOutcome>> promise;
        QElapsedTimer elapsed;
        int generation = 0;
    } pending_;
    int connectGeneration_ = 0;

    std::unique_ptr<Upgrade> upgrade_;
    bool handshakeResetPending_ = false;
};

}  // namespace kx

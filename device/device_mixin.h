#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>

#include "device/serial_transport.h"
#include "device/wrap_device_info.h"
#include "foundation/stream/live_stream_controller.h"

namespace kx {

// How a connection attempt ended. Only a failed one is news for the user: the screen that asked
// shows why and what to do.
enum class ConnectOutcome {
    connected,
    // The engraver cannot be reached on its port or did not answer the greeting.
    failed,
    // Something went wrong on our side; the device was disconnected and the error logged.
    aborted,
    // The device was already connected or connecting; nothing was done.
    ignored,
};

// Base of the engraver transports: the found, pending and connected devices as live streams, the
// connection bookkeeping, and the received bytes.
class DeviceMixin : public QObject {
    Q_OBJECT
public:
    static constexpr int kScanTimeoutMs = 10000;
    static constexpr int kConnectTimeoutMs = 10000;

    explicit DeviceMixin(QObject* parent = nullptr);
    ~DeviceMixin() override;

    LiveStreamController<bool> scanningStream{false};
    LiveStreamController<WrapDeviceInfoList> scanListStream{WrapDeviceInfoList{}};
    LiveStreamController<WrapDeviceInfoPtr> scanResultStream;
    LiveStreamController<WrapDeviceInfoList> pendingStream{WrapDeviceInfoList{}};
    LiveStreamController<WrapDeviceInfoList> connectedStream{WrapDeviceInfoList{}};
    // One value per change of a device's connection; nothing is replayed.
    LiveStreamController<WrapDeviceInfoPtr> connectEventStream{std::nullopt, true};
    // One value per connection attempt whose port did not open or gave no greeting, published when
    // the device is back to disconnect; nothing is replayed. The screen showing the transport
    // tells the user.
    LiveStreamController<WrapDeviceInfoPtr> connectFailedStream{std::nullopt, true};
    LiveStreamController<QByteArray> deviceDataStream;

    virtual void initDevice() {}
    virtual void scanDevices();
    virtual void stopScanDevices();
    // Connects the device. Every change of its state arrives on connectEventStream; the future
    // tells the caller how the attempt ended.
    virtual QFuture<ConnectOutcome> connectDevice(const WrapDeviceInfoPtr& info, const QString& source) = 0;
    virtual void disconnectDevice(const WrapDeviceInfoPtr& info, const std::optional<QString>& reason = {});
    void disconnectAllDevice(const std::optional<QString>& reason = {});

    void addPendingConnectDevice(const WrapDeviceInfoPtr& info);
    void delPendingConnectDevice(const WrapDeviceInfoPtr& info);
    void addConnectDevice(const WrapDeviceInfoPtr& info);
    bool isDeviceConnected(const QString& deviceId) const;
    bool isDeviceConnecting(const QString& deviceId) const;
    void onSelfDeviceDataReceived(const QByteArray& bytes);
    static QString generateDeviceId(const SerialPortInfo& record);
    WrapDeviceInfoList getDeviceInfoList() const;
    WrapDeviceInfoPtr getDeviceConnectDeviceInfo(const QString& deviceId) const;

    // Fails with DeviceNotConnectedException, before anything is written, when the given device is
    // not connected. Write errors arrive through done.
    virtual void writeData(const WrapDeviceInfoPtr& info, const QByteArray& bytes,
                           SerialConnection::WriteDone done = {});

protected:
    // The transport closes its own link to the device.
    virtual void closeLink(const WrapDeviceInfoPtr& info) = 0;
    // The device to connect, after every other device was disconnected; null when it is already
    // connected or connecting.
    WrapDeviceInfoPtr checkConnectDeviceIfNeed(const WrapDeviceInfoPtr& info);

    static WrapDeviceInfoList without(const WrapDeviceInfoList& list, const WrapDeviceInfoPtr& info);

private:
    // The lists the streams publish copies of; edited in place where a change is not published.
    WrapDeviceInfoList pendingList_;
    WrapDeviceInfoList connectedList_;
};

}  // namespace kx

#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <functional>
#include <memory>

#include "device/bluetooth/ble_central.h"
#include "device/bluetooth/send_file_bean.h"
#include "device/device_mixin.h"

namespace kx {

// The engraver transport over Bluetooth Low Energy. It receives; it has no write path of its own.
class BlueBleDevice : public DeviceMixin {
    Q_OBJECT
public:
    static constexpr int kRetryPauseMs = 10;

    // The stack is not owned and must outlive the transport.
    explicit BlueBleDevice(BleCentral* central, QObject* parent = nullptr);

    QStringList serviceUuidList;
    QStringList nameKeywordList{QStringLiteral("Laser")};
    SendFileBean sendFileBean;
    // Tells the user that the link was lost without being asked to close; filled by the screen.
    std::function<void()> onLinkLost;

    void scanDevices() override;
    void stopScanDevices() override;
    // Throws RInvalidException when the record holds no BLE device.
    QFuture<ConnectOutcome> connectDevice(const WrapDeviceInfoPtr& info, const QString& source) override;

protected:
    void closeLink(const WrapDeviceInfoPtr& info) override;

private:
    void startScanIfWanted();
    void onConnected(const QString& remoteId);
    void onConnectFailed(const QString& remoteId, const QString& error);
    void onServices(const QString& remoteId, const QList<BleServiceDescription>& services);
    void onDisconnected(const QString& remoteId);
    void fail(const QString& error);
    bool isCurrent(const QString& remoteId) const;

    QPointer<BleCentral> central_;
    bool scanWanted_ = false;
    bool scanStarted_ = false;
    WrapDeviceInfoPtr current_;
    // How the current attempt ended, for its caller.
    std::shared_ptr<QPromise<ConnectOutcome>> attempt_;
    void settle(ConnectOutcome outcome);
    bool retried_ = false;
    bool linked_ = false;
    QString serviceUuid_;
    QElapsedTimer elapsed_;
};

}  // namespace kx

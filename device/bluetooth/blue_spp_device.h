#pragma once

#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <functional>
#include <memory>

#include "device/bluetooth/ble_central.h"
#include "device/bluetooth/send_file_bean.h"
#include "device/device_mixin.h"

namespace kx {

// The engraver transport over the classic Bluetooth serial profile. It receives; it has no write
// path of its own.
class BlueSppDevice : public DeviceMixin {
    Q_OBJECT
public:
    static constexpr int kRescanDelayMs = 1000;
    static constexpr int kWatchIntervalMs = 1000;

    // The stack is not owned and must outlive the transport.
    explicit BlueSppDevice(ClassicBluetooth* stack, QObject* parent = nullptr);

    // The discovery results kept for the current scan, one per address.
    QList<BlueClassicResult> scanResultList;
    SendFileBean sendFileBean;
    // Address of the open serial connection; empty when none.
    QString sppConnection;
    // Tells the user that the link was lost without being asked to close; filled by the screen.
    std::function<void()> onLinkLost;

    void initDevice() override;
    void scanDevices() override;
    void stopScanDevices() override;
    // Throws RInvalidException when the record holds no discovered device.
    QFuture<ConnectOutcome> connectDevice(const WrapDeviceInfoPtr& info, const QString& source) override;

protected:
    void closeLink(const WrapDeviceInfoPtr& info) override;

private:
    void open(const QString& address);
    void fail(const QString& error);
    void watch();
    QString currentAddress() const;

    QPointer<ClassicBluetooth> stack_;
    WrapDeviceInfoPtr current_;
    // How the current attempt ended, for its caller.
    std::shared_ptr<QPromise<ConnectOutcome>> attempt_;
    void settle(ConnectOutcome outcome);
    QTimer watcher_;
};

}  // namespace kx

#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "device/device_enums.h"
#include "device/device_mixin.h"
#include "foundation/stream/live_stream_controller.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace kx {

class DeviceModel;
class DialogPageRoute;
class FindDeviceInfoTile;
class RadarScanWidget;
class BlueBleDevice;
class BlueSppDevice;
class SerialDevice;

// Finds engravers on one kind of transport and connects one; a new connection becomes the
// current device of the process-wide device model. The screens open it for the USB serial link
// only; the device model sends commands over that link alone.
class ConnectDevice : public QWidget {
    Q_OBJECT
public:
    // The context is the widget that opens the page; the device model is looked up from it.
    ConnectDevice(QWidget* context, DeviceConnectType type = DeviceConnectType::serial,
                  QWidget* parent = nullptr);
    ~ConnectDevice() override;

    DeviceConnectType type() const { return type_; }
    // The device model's transport of the page's kind, else the page's own fresh one.
    DeviceMixin* device() const;
    RadarScanWidget* radar() const { return radar_; }
    QAbstractButton* refreshButton() const { return refresh_; }
    QList<FindDeviceInfoTile*> tiles() const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    DeviceMixin* ownDevice(DeviceConnectType type) const;
    void watchLinkLoss(DeviceMixin* transport);
    void onConnectEvent(const WrapDeviceInfoPtr& info);
    void rebuild();
    void layoutRadar();

    DeviceConnectType type_;
    std::shared_ptr<DeviceModel> model_;
    QPointer<SerialDevice> ownSerial_;
    QPointer<BlueBleDevice> ownBle_;
    QPointer<BlueSppDevice> ownSpp_;
    std::vector<LiveStreamSubscription> subscriptions_;
    RadarScanWidget* radar_ = nullptr;
    QWidget* box_ = nullptr;
    QLabel* title_ = nullptr;
    QAbstractButton* refresh_ = nullptr;
    QVBoxLayout* list_ = nullptr;
};

// A centred dialog of the window whose panel holds the content at the given size.
QWidget* centeredDialogBox(QWidget* content, QSize size);

namespace ConnectDialog {

// Opens the connect dialog (a quarter of the window wide, half of it high, holding the serial
// connect screen) over the context's window. Back requests and taps outside are refused, so only
// the page's back arrow closes it; then onClosed learns whether an engraver is connected.
DialogPageRoute* show(QWidget* context, std::function<void(bool connected)> onClosed = {});

}  // namespace ConnectDialog

}  // namespace kx

/*
 * Shows one found device and lets the user connect or disconnect it. The tile keeps no connection
 * state of its own: refresh() asks the transport by device id each time, at construction, on
 * connection events and after a press. A press first drops existing connections and, for a device
 * that was not connected, starts the new one a second later, independently of the tile's life.
 */
#include "device/ui/find_device_info_tile.h"

#include <QFile>
#include <QHBoxLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {
const QString kDeviceIcon = QStringLiteral(":/assets/png/device_l1.png");
}

FindDeviceInfoTile::FindDeviceInfoTile(DeviceMixin* transport, WrapDeviceInfoPtr info, QWidget* parent)
    : QWidget(parent), transport_(transport), info_(std::move(info)) {
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    // Falls back to the style's drive icon when the picture is not among the application's
    // resources.
    const QPixmap pixmap = QFile::exists(kDeviceIcon)
                               ? QPixmap(kDeviceIcon)
                               : style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(30, 30);
    icon->setPixmap(pixmap.scaledToWidth(30, Qt::SmoothTransformation));
    layout->addWidget(icon);

    auto* texts = new QVBoxLayout;
    // Reads the member because the parameter was moved from; info must not be null.
    name_ = new QLabel(info_->name(), this);
    // A serial port has no second line; the Bluetooth links show their address there.
    detail_ = new QLabel(this);
    detail_->setVisible(false);
    texts->addWidget(name_);
    texts->addWidget(detail_);
    layout->addLayout(texts, 1);

    button_ = new QPushButton(this);
    connect(button_, &QPushButton::clicked, this, &FindDeviceInfoTile::onPressed);
    layout->addWidget(button_);

    subscription_ = transport_->connectEventStream.listen(this, [this](const auto&) { refresh(); });
    // Gives the button its first text without relying on an event.
    refresh();
}

FindDeviceInfoTile::~FindDeviceInfoTile() {
    subscription_.cancel();
}

void FindDeviceInfoTile::refresh() {
    // The QPointer turns null once the transport is destroyed, and the button then keeps its last
    // look.
    if (!transport_) return;
    const WrapDeviceInfoPtr state = transport_->getDeviceConnectDeviceInfo(info_->deviceId);
    // A device the transport has no record of counts as disconnected.
    const DeviceConnectState s = state ? state->connectState : DeviceConnectState::disconnect;
    // Disabled during an attempt, so a click cannot interfere with a handshake under way.
    button_->setEnabled(s != DeviceConnectState::connecting);
    button_->setText(s == DeviceConnectState::connecting  ? TQModule::connecting()
                     : s == DeviceConnectState::connected ? TQModule::disconnect()
                                                          : TQModule::connect());
}

void FindDeviceInfoTile::onPressed() {
    if (!transport_) return;
    const WrapDeviceInfoPtr state = transport_->getDeviceConnectDeviceInfo(info_->deviceId);
    const DeviceConnectState s = state ? state->connectState : DeviceConnectState::disconnect;
    if (s == DeviceConnectState::connected) {
        transport_->disconnectAllDevice(QStringLiteral("手动断开连接"));
        // The hook is empty until the application fills it. Only this branch deletes the key; the
        // disconnect before a new connection leaves it stored.
        if (deleteStoredKey) deleteStoredKey(QStringLiteral("LastConnectedDevice"));
    } else if (s != DeviceConnectState::connecting) {
        transport_->disconnectAllDevice(QStringLiteral("手动断开连接"));
        // Copies for the timer, which must not capture this.
        const QPointer<DeviceMixin> transport = transport_;
        const WrapDeviceInfoPtr info = info_;
        // The connection goes ahead even when the list is rebuilt meanwhile, which deletes this
        // tile; a failure reaches the screen through the transport's failure stream.
        QTimer::singleShot(1000, transport, [transport, info] {
            if (transport) transport->connectDevice(info, QStringLiteral("手动连接"));
        });
    }
    refresh();
}

}  // namespace kx

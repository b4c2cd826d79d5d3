/*
 * Builds the device search page and the dialog that holds it. The constructor picks a transport,
 * subscribes to its streams and starts a scan. Scan events lead to rebuild(), which recreates the
 * tiles from the transport's list; a connect event also goes to the device model, which may take
 * the transport over. device() is asked again at each use, because its answer can shift from the
 * page's own transport to the model's.
 */
#include "app/connect_device.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/engraver_port.h"
#include "app/home_page.h"
#include "device/bluetooth/blue_ble_device.h"
#include "device/bluetooth/blue_spp_device.h"
#include "device/bluetooth/bluetooth_stacks.h"
#include "device/device_model.h"
#include "device/serial_device.h"
#include "device/ui/connect_failed_dialog.h"
#include "device/ui/find_device_info_tile.h"
#include "foundation/log/l.h"
#include "foundation/viewmodel/view_model_factory.h"
#include "foundation/viewmodel/view_model_scope.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/layout/clear_layout.h"
#include "ui_kit/view/radar_scan_widget.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"
#include "ui_kit/widget_ex/view_helpers.h"
#include "ui_kit/widget_ex/will_pop_scope.h"

namespace kx {

namespace {
QWidget* iconView(const QString& key) {
    return loadAssetSvgWidget(key, {}, std::nullopt, Qt::KeepAspectRatio, 24, 24);
}
}  // namespace

ConnectDevice::ConnectDevice(QWidget* context, DeviceConnectType type, QWidget* parent)
    : QWidget(parent), type_(type) {
    setObjectName(QStringLiteral("connectDevice"));
    // The page's own transports, used while the device model has none of their kind.
    ownSerial_ = new SerialDevice(shellSerialBackend(), this);
    ownBle_ = new BlueBleDevice(BluetoothStacks::bleCentral(), this);
    ownSpp_ = new BlueSppDevice(BluetoothStacks::classicBluetooth(), this);
    // Only the transport of the page's own kind is initialised; the other two are merely
    // constructed.
    ownDevice(type_)->initDevice();
    registerGlobalViewModel<DeviceModel>();
    model_ = getViewModel<DeviceModel>(context);
    model_->initDeviceModel();

    // Resolved only after model_ is set: before that, device() would answer with the page's own
    // transport even if the model already held one.
    DeviceMixin* transport = device();
    watchLinkLoss(transport);
    subscriptions_.push_back(transport->scanningStream.listen([this](const auto&) { rebuild(); }, false));
    subscriptions_.push_back(transport->scanListStream.listen([this](const auto&) { rebuild(); }, false));
    subscriptions_.push_back(transport->connectEventStream.listen(
        [this](const std::optional<WrapDeviceInfoPtr>& info) {
            if (info && *info) onConnectEvent(*info);
        },
        false));
    // The tile that asked may have been rebuilt away by then; the screen tells the user.
    subscriptions_.push_back(transport->connectFailedStream.listen(
        this,
        [this](const std::optional<WrapDeviceInfoPtr>& info) {
            if (info && *info) ConnectFailedDialog::showOver(this);
        },
        false));

    box_ = new QWidget(this);
    auto* boxColumn = new QVBoxLayout(box_);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    QPointer<ConnectDevice> self(this);
    header->addWidget(new ConfirmButton(true, iconView(QStringLiteral("canvas_back.svg")), true, QString(),
                                        [self] { DialogMixin::closeDialogIf(self); }));
    title_ = new QLabel(TQModule::scanDevices());
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setAlignment(Qt::AlignCenter);
    header->addWidget(title_, 1);
    auto* refresh = new ConfirmButton(true, iconView(QStringLiteral("refresh.svg")), true, QString(), [self] {
        if (!self) return;
        DeviceMixin* t = self->device();
        // One button does both jobs: it stops a scan in progress and otherwise starts one. A
        // stream without a value counts as not scanning.
        if (t->scanningStream.value().value_or(false))
            t->stopScanDevices();
        else
            t->scanDevices();
    });
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh_ = refresh;
    header->addWidget(refresh);
    boxColumn->addLayout(header);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(0,0,0,31);"));
    boxColumn->addWidget(divider);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list lies on the dialog's panel.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* listHolder = new QWidget;
    list_ = new QVBoxLayout(listHolder);
    list_->setContentsMargins(0, 0, 0, 0);
    // Keeps the tiles at the top when they don't fill the view. rebuild() relies on this stretch
    // being the last item.
    list_->addStretch(1);
    scroll->setWidget(listHolder);
    boxColumn->addWidget(scroll, 1);

    RadarScanWidget::Settings radar;
    // This constructor ignores the alpha bits and yields an opaque colour, so the transparency has
    // to be set separately.
    QColor half(0xFF785900u);
    half.setAlphaF(0.5);
    radar.radarColor = half;
    radar.scanColor = half;
    radar_ = new RadarScanWidget(radar, this);
    // The radar lies above the list, so without this it would swallow clicks meant for the tiles
    // and buttons beneath it.
    radar_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Needs list_ and radar_, so it comes after the layout; it shows devices the transport already
    // lists, before any event arrives.
    rebuild();
    if (!transport->scanningStream.value().value_or(false)) transport->scanDevices();
}

// The scan is stopped even when the transport belongs to the model and lives on. The subscriptions
// are cancelled here, before the base class deletes the child widgets, so that no later event
// reaches a list or radar that is gone.
ConnectDevice::~ConnectDevice() {
    if (DeviceMixin* transport = device()) transport->stopScanDevices();
    for (auto& subscription : subscriptions_) subscription.cancel();
    subscriptions_.clear();
}

// The result can be null: the guarded pointers clear themselves if a transport handed to the model
// is deleted there.
DeviceMixin* ConnectDevice::ownDevice(DeviceConnectType type) const {
    switch (type) {
        case DeviceConnectType::blueBle:
            return ownBle_.data();
        case DeviceConnectType::blueSpp:
            return ownSpp_.data();
        case DeviceConnectType::serial:
            break;
    }
    return ownSerial_.data();
}

// The model's transport wins over the page's own. For a serial page, a null model_->serialDevice()
// gives ownSerial_; once the model holds one, the same call returns that instead.
DeviceMixin* ConnectDevice::device() const {
    DeviceMixin* held = nullptr;
    if (model_) {
        switch (type_) {
            case DeviceConnectType::blueBle:
                held = model_->blueBleDevice();
                break;
            case DeviceConnectType::blueSpp:
                held = model_->blueSppDevice();
                break;
            case DeviceConnectType::serial:
                held = model_->serialDevice();
                break;
        }
    }
    return held ? held : ownDevice(type_);
}

void ConnectDevice::watchLinkLoss(DeviceMixin* transport) {
    // Only a page still open tells of a Bluetooth link lost without being asked to close.
    const QPointer<ConnectDevice> self(this);
    const auto tell = [self] {
        if (self) HomePage::toastHook()(TQModule::disconnectBlueTip());
    };
    // The cast gives null for any other class, so a serial transport gets no callback. The
    // callback stays on the transport after the page closes, which is why it holds a guarded
    // pointer.
    if (auto* ble = qobject_cast<BlueBleDevice*>(transport)) ble->onLinkLost = tell;
    if (auto* spp = qobject_cast<BlueSppDevice*>(transport)) spp->onLinkLost = tell;
}

QList<FindDeviceInfoTile*> ConnectDevice::tiles() const {
    return findChildren<FindDeviceInfoTile*>();
}

void ConnectDevice::onConnectEvent(const WrapDeviceInfoPtr& info) {
    // Runs before the model is asked, so the tiles are renewed even if it refuses the connection.
    rebuild();
    DeviceMixin* transport = device();
    // On refusal a transport of the page's own keeps the page as its parent and is deleted with
    // it.
    if (!model_->enterConnection(type_, transport, info)) return;
    // The current device's transport outlives the page that found it.
    if (transport->parent() == this) transport->setParent(model_.get());
    L::i(QStringLiteral("当前设备: ") + info->name());
}

void ConnectDevice::rebuild() {
    DeviceMixin* transport = device();
    // list_ is null until the constructor has built the layout, so an event that early does
    // nothing.
    if (!transport || !list_) return;
    const bool scanning = transport->scanningStream.value().value_or(false);
    radar_->setVisible(scanning);
    // The closing stretch stays.
    clearLayout(list_, 1);
    // Tiles go in ahead of the stretch: with two devices they take positions 0 and 1, and the
    // stretch moves from 0 to 2.
    int row = 0;
    for (const WrapDeviceInfoPtr& info : transport->getDeviceInfoList())
        list_->insertWidget(row++, new FindDeviceInfoTile(transport, info));
}

// The side is a third of the smaller screen measure. With a 1920 by 1080 screen it is 360; on a
// page 480 wide and 540 high the radar then sits at x 60, y 54.
void ConnectDevice::layoutRadar() {
    const int side = int(std::min(screenWidth(), screenHeight()) / 3);
    radar_->setGeometry((width() - side) / 2, height() / 10, side, side);
    radar_->raise();
}

void ConnectDevice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The box is in no layout, so it is placed by hand. Its height stops at two thirds of the
    // screen's: 720 for 1080, which a page 540 high does not reach.
    box_->setGeometry(0, 0, width(), std::min(height(), int(screenHeight() * 2 / 3)));
    layoutRadar();
}

void ConnectDevice::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Texts already set do not follow a language switch by themselves. The existing tiles are
    // refreshed in place, without touching the scan.
    if (event->type() == QEvent::LanguageChange) {
        title_->setText(TQModule::scanDevices());
        for (FindDeviceInfoTile* tile : tiles()) tile->refresh();
    }
}

// Fixes the content's size and turns the space left over into insets. For a width of 480 on a 1920
// screen each side gets (1920 - 480 - 24) / 2 = 708; content larger than the screen gets 0 instead
// of a negative inset.
QWidget* centeredDialogBox(QWidget* content, QSize size) {
    content->setFixedSize(size);
    // The panel's padding is 12 on each side; the insets leave exactly the box in the middle.
    const int horizontal = std::max(0, int(screenWidth() - size.width() - 24) / 2);
    const int vertical = std::max(0, int(screenHeight() - size.height() - 24) / 2);
    return DialogMixin::buildCenterDialog(content, QMargins(horizontal, vertical, horizontal, vertical));
}

namespace ConnectDialog {

DialogPageRoute* show(QWidget* context, std::function<void(bool connected)> onClosed) {
    // Without a context no dialog opens and onClosed is not called.
    if (!context) return nullptr;
    auto* page = new ConnectDevice(context, DeviceConnectType::serial);
    QWidget* dialog =
        WidgetEx::willPop(centeredDialogBox(page, QSize(int(screenWidth() / 4), int(screenHeight() / 2))));
    DialogExtension::DialogOptions options;
    options.barrierDismissible = false;
    // Looked up after the page's constructor has registered the model type. The callback's copy
    // keeps the model alive until the dialog closes.
    std::shared_ptr<DeviceModel> model = getViewModel<DeviceModel>(context);
    return DialogExtension::showWidgetDialog(context, dialog, options, [model, onClosed](const QVariant&) {
        // Reads the model's state at closing time, so a connection made before the dialog opened
        // counts too.
        if (onClosed) onClosed(model->isConnected());
    });
}

}  // namespace ConnectDialog

}  // namespace kx

/*
 * Lays out the start screen and keeps its header in step with the connected device. The header is
 * drawn from the device model's live data, and is refreshed when that data, the device's
 * connection or the language changes. The three tiles all end in openCreation, with an empty
 * request, a picked file or a chosen material. Visibility and open dialogs are folded into one
 * active state, and each activation stores the "home" route and renews the connection
 * subscription. The view models must be registered before they are fetched, and the labels must
 * exist before the first refresh.
 */
#include "app/home_page.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/connect_device.h"
#include "app/local_materials_page.h"
#include "app/serial_driver_check.h"
#include "device/device_model.h"
#include "device/net/dov_http_model.h"
#include "device/serial_device.h"
#include "foundation/config/global_config.h"
#include "foundation/config/overlays.h"
#include "foundation/log/l.h"
#include "foundation/nav/navigator.h"
#include "foundation/nav/state_ex.h"
#include "foundation/store/core_keys.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/viewmodel/view_model_factory.h"
#include "foundation/viewmodel/view_model_scope.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/scroll/r_scroll_view.h"
#include "ui_kit/tile/r_item_tile.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"
#include "ui_kit/widget_ex/tap_area.h"
#include "ui_kit/widget_ex/view_helpers.h"
#include "ui_kit/widget_ex/will_pop_scope.h"

namespace kx {

namespace {

const QColor kPrimary(0xFF785900u);
const QColor kPrimaryContainer(0xFFFFDF9Eu);

// The current route steers the back handling in Kestrix: at "home" it asks about leaving the
// program, elsewhere it tries to pop a page. A screen opened from here that needs its own route
// stores it before it opens.
void putRoute(const char* route) {
    qvsPut(QString::fromLatin1(CoreKeys::kCurrentRoute), QString::fromLatin1(route));
}

// One entry of the home grid: the tinted icon on a filled square and the title below.
class HomeGridWidget : public QWidget {
public:
    // The title is made by the caller, which keeps the pointer to set its text again on a language
    // change; the layout makes it a child of this widget.
    HomeGridWidget(const QString& svgKey, QLabel* title) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        square_ = new QWidget;
        square_->setMinimumHeight(160);
        auto* inner = new QVBoxLayout(square_);
        inner->setContentsMargins(24, 24, 24, 24);
        inner->addWidget(loadAssetSvgWidget(svgKey, {}, kPrimary));
        column->addWidget(square_, 1);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kPrimaryContainer);
        // The square is a direct child, so its geometry is already in this widget's coordinates.
        // The fill is painted here, beneath the icon, and leaves the title outside it.
        painter.drawRoundedRect(square_->geometry(), 12, 12);
    }

private:
    QWidget* square_;
};

// Null entries are left out, so a list of nothing but nulls reads "[]", as an empty one does.
QString describe(const WrapDeviceInfoList& list) {
    QStringList parts;
    for (const auto& info : list)
        if (info) parts.append(info->toString());
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString eventName(HomePage::LifecycleEvent event) {
    switch (event) {
        case HomePage::LifecycleEvent::visible:
            return QStringLiteral("visible");
        case HomePage::LifecycleEvent::invisible:
            return QStringLiteral("invisible");
        case HomePage::LifecycleEvent::active:
            return QStringLiteral("active");
        case HomePage::LifecycleEvent::inactive:
            return QStringLiteral("inactive");
    }
    return {};
}

}  // namespace

// Returned by reference, so an assignment swaps the toast for every page in the process. It may be
// set to an empty function; onSerialState tests for that before it calls.
std::function<void(const QString&)>& HomePage::toastHook() {
    static std::function<void(const QString&)> hook = [](const QString& text) { toastBlur(text); };
    return hook;
}

HomePage::HomePage(ShellHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName(QStringLiteral("homePage"));
    // Registration comes first, as getViewModel below looks the two models up from this page.
    registerGlobalViewModel<DeviceModel>();
    registerGlobalViewModel<DovHttpModel>();
    deviceModel_ = getViewModel<DeviceModel>(this);
    dovHttpModel_ = getViewModel<DovHttpModel>(this);
    dovHttpModel_->doVersion(this, deviceModel_.get());
    if (SerialDriverCheck::isNeeded()) {
        // The check runs two seconds later, when the page may be gone; the guarded pointer turns
        // the call into nothing then.
        QPointer<HomePage> self(this);
        postDelayCallback(
            [self] {
                if (self) SerialDriverCheck::run(self, SerialDriverCheck::defaultPaths(), toastHook());
            },
            2000, this);
    } else {
        L::i(QStringLiteral("USB serial driver check skipped: the system brings the driver"));
    }
    L::i(QStringLiteral("隐私政策：") + qvsGet(QString::fromLatin1(CoreKeys::kComplianceAgree), "false"));
    putRoute("home");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    AppBarOptions bar;
    bar.title = TQModule::machine();
    bar.centerTitle = true;
    QWidget* appBar = GlobalConfig::def().appBarBuilder(this, this, bar);
    appBar->setFixedHeight(56);
    // The title label is found inside the bar that the configured builder made. A bar without a
    // label leaves this null, which retranslate allows for.
    title_ = appBar->findChild<QLabel*>();
    column->addWidget(appBar);

    // The device card: who is connected, and the way to connect or set up.
    auto* card = new QWidget;
    auto* cardColumn = new QVBoxLayout(card);
    auto* header = new QHBoxLayout;
    avatar_ =
        tapArea(WidgetEx::shadowCircle(loadAssetSvgWidget(QStringLiteral("default_device_avatar.svg")), 4),
                [this] { openConnectDialog(); });
    avatar_->setObjectName(QStringLiteral("deviceAvatar"));
    header->addWidget(avatar_);
    label_ = new QLabel;
    label_->setObjectName(QStringLiteral("deviceLabel"));
    // The label lets the mouse through, so a click on the text lands on the tap area around it.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    labelBox_ = tapArea(label_, [this] {
        putRoute("connect");
        openConnectDialog();
    });
    labelBox_->setObjectName(QStringLiteral("deviceLabelButton"));
    header->addWidget(labelBox_, 1);
    settings_ =
        tapArea(WidgetEx::shadowCircle(loadAssetSvgWidget(QStringLiteral("settings.svg")), 4), [this] {
            putRoute("settings");
            openSettingsDialog();
        });
    settings_->setObjectName(QStringLiteral("settingsButton"));
    header->addWidget(settings_);
    cardColumn->addLayout(header);
    QLabel* picture = loadAssetImageWidget(QStringLiteral("device_l1.png"));
    // 15 percent of the screen, but at least 120 a side: 1920 by 1080 gives 288 by 162, while a
    // height of 600 would give 90 and is lifted to 120.
    picture->setFixedSize(std::max(120, int(screenWidth() * 0.15)),
                          std::max(120, int(screenHeight() * 0.15)));
    cardColumn->addWidget(picture, 0, Qt::AlignCenter);

    // Created without text; retranslate fills them at the end of the constructor and again on each
    // language change, so the texts are set in one place.
    creationTitle_ = new QLabel;
    albumTitle_ = new QLabel;
    materialTitle_ = new QLabel;
    creation_ = tapArea(new HomeGridWidget(QStringLiteral("home_creation.svg"), creationTitle_),
                        [this] { openCreation(CreationRequest{}); });
    album_ =
        tapArea(new HomeGridWidget(QStringLiteral("home_album.svg"), albumTitle_), [this] { openAlbum(); });
    material_ = tapArea(new HomeGridWidget(QStringLiteral("home_material.svg"), materialTitle_),
                        [this] { openMaterials(); });
    creation_->setObjectName(QStringLiteral("creationTile"));
    album_->setObjectName(QStringLiteral("albumTile"));
    material_->setObjectName(QStringLiteral("materialTile"));

    column->addWidget(RScrollViewEx::rScroll({
                          card,
                          RItemTileExtension::rGridTile(creation_, 3, 16),
                          RItemTileExtension::rGridTile(album_, 3, 16),
                          RItemTileExtension::rGridTile(material_, 3, 16),
                          RItemTileExtension::rFill(new Empty(0, 16), true),
                      }),
                      1);

    // Bound once the labels exist, since refreshHeader writes to one of them.
    deviceModel_->deviceLiveData.bind(this, [this](const auto&) { refreshHeader(); });
    retranslate();
    refreshHeader();
}

HomePage::~HomePage() {
    // The listener holds a bare pointer to this page, so it must not outlive it.
    deviceStateSubscription_.cancel();
}

QString HomePage::deviceLabelText() const {
    return label_->text();
}

void HomePage::refreshHeader() {
    // With no device entry yet the model is asked to set itself up, and the value is read anew
    // below. An unset value and a stored null pointer count alike.
    if (!deviceModel_->deviceLiveData.value().value_or(nullptr)) deviceModel_->initDeviceModel();
    const auto bean = deviceModel_->deviceLiveData.value().value_or(nullptr);
    const WrapDeviceInfoPtr current = bean ? bean->deviceInfo : nullptr;
    const bool connected = current && current->connectState == DeviceConnectState::connected;
    QString name;
    // The nickname goes before the device's own name, but either shows only while connected. A
    // known device that is disconnected gets the prompt to connect instead.
    if (bean && bean->nickName)
        name = *bean->nickName;
    else if (current)
        name = current->name();
    label_->setText(connected ? name : TQModule::clickConnectDeviceLabel());
}

void HomePage::retranslate() {
    // Runs for the first time from the constructor, so the same path serves the first texts and
    // later languages. The header is included because its prompt is translated too.
    if (title_) title_->setText(TQModule::machine());
    creationTitle_->setText(TQModule::creation());
    albumTitle_->setText(TQModule::album());
    materialTitle_->setText(TQModule::material());
    refreshHeader();
}

void HomePage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt sends LanguageChange to widgets when a translator is installed or removed.
    if (event->type() == QEvent::LanguageChange) retranslate();
}

void HomePage::openConnectDialog() {
    QPointer<HomePage> self(this);
    // The callback may come after the page is gone, hence the guarded pointer. The header is
    // refreshed whatever the dialog's answer was.
    ConnectDialog::show(this, [self](bool) {
        if (self) self->refreshHeader();
    });
}

void HomePage::openSettingsDialog() {
    // Half the screen's height from 720 up, two thirds below that, so small screens keep room for
    // the settings: 1080 gives 540, 600 gives 400.
    const double height = screenHeight() >= 720 ? screenHeight() / 2 : screenHeight() * 2 / 3;
    QWidget* content = host_.settingsPage(this);
    QWidget* dialog =
        WidgetEx::willPop(centeredDialogBox(content, QSize(int(screenWidth() / 2), int(height))));
    DialogExtension::DialogOptions options;
    // A tap beside the settings does not close them.
    options.barrierDismissible = false;
    DialogExtension::showWidgetDialog(this, dialog, options);
}

void HomePage::openCreation(const CreationRequest& request) {
    Navigator* navigator = Navigator::of(this);
    // Outside a navigator the request is dropped without a message.
    if (!navigator) return;
    navigator->push(host_.creationPage(request));
}

void HomePage::openAlbum() {
    QPointer<HomePage> self(this);
    // The page may go before the dialog answers; the application outlives the future.
    host_.pickAlbumFiles().then(QCoreApplication::instance(),
                                [self](const std::optional<FilePickerResult>& result) {
                                    // A cancelled pick or an empty path leaves the user on this
                                    // page.
                                    if (!self || !result || result->path.isEmpty()) return;
                                    self->openCreation(CreationRequest{{result->path}, nullptr});
                                });
}

void HomePage::openMaterials() {
    putRoute("materials");
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return;
    QPointer<HomePage> self(this);
    // The page's result arrives when it is popped. Going back without a choice yields a variant
    // that holds no material, which converts to a null pointer and opens nothing.
    navigator->push(new LocalMaterialsPage)
        .then(QCoreApplication::instance(), [self](const QVariant& result) {
            const auto bean = result.value<MaterialsBeanPtr>();
            if (!self || !bean) return;
            self->openCreation(CreationRequest{{}, bean});
        });
}

void HomePage::onPageVisibility(bool visible) {
    // Repeated reports of the same visibility are dropped, so listeners get one event for each
    // real change.
    if (visible == pageVisible_) return;
    pageVisible_ = visible;
    if (visible) {
        // The events nest: visible comes before active, and inactive before invisible. If a dialog
        // is open when the page appears, only visible is told, and active follows once the dialog
        // closes.
        listenToDialogs();
        onLifecycle(LifecycleEvent::visible);
        updateActive();
    } else {
        updateActive();
        onLifecycle(LifecycleEvent::invisible);
    }
}

// A dialog over the page makes it inactive without hiding it, as a page pushed over it does.
void HomePage::listenToDialogs() {
    // Tried at each appearance until a dialog host is found, then never again; a second connection
    // would call updateActive twice for one change.
    if (dialogsWatched_) return;
    DialogHost* host = DialogHost::of(this);
    if (!host) return;
    dialogsWatched_ = true;
    connect(host, &DialogHost::openDialogCountChanged, this, [this](int) { updateActive(); });
}

void HomePage::updateActive() {
    // Both conditions must hold. When a dialog opens over the visible page the state goes from
    // active to inactive; a second dialog on top changes nothing, and the page is active again
    // only when both are closed.
    const bool active = pageVisible_ && !DialogHost::isDialogOpen(this);
    if (active == active_) return;
    active_ = active;
    onLifecycle(active ? LifecycleEvent::active : LifecycleEvent::inactive);
}

void HomePage::onLifecycle(LifecycleEvent event) {
    // Logged before the route is stored below, so on activation the line shows which route the
    // page came back from.
    L::i(QStringLiteral("[HomePage]") + objectName() + QLatin1Char(' ') + eventName(event) +
         QStringLiteral(", currentRoute:") + coreKeys().currentRoute());
    if (event != LifecycleEvent::active) return;
    // Dialogs and pages opened from here leave their own route behind, such as "settings". Without
    // this reset a back request on the start screen would not bring the question about leaving.
    putRoute("home");
    subscribeDeviceState();
}

// Each activation replaces the page's one subscription: the transport may have changed while the
// page was covered, and a page must not hear every change once per time it became active.
void HomePage::subscribeDeviceState() {
    // Cancelled even if no device follows, so a transport that is no longer in use can't go on
    // reporting.
    deviceStateSubscription_.cancel();
    const auto bean = deviceModel_->deviceLiveData.value().value_or(nullptr);
    if (!bean || !bean->serialDevice) return;
    deviceStateSubscription_ = bean->serialDevice->connectedStream.listen(
        this, [this](const std::optional<WrapDeviceInfoList>& list) {
            // A stream value that is unset is passed on as an empty list.
            onSerialState(list.value_or(WrapDeviceInfoList{}));
        });
}

void HomePage::onSerialState(const WrapDeviceInfoList& list) {
    L::d(QStringLiteral("监听到串口状态变化：") + describe(list));
    // The list serves the log only; the state itself is taken from the model's current device.
    const auto bean = deviceModel_->deviceLiveData.value().value_or(nullptr);
    const WrapDeviceInfoPtr current = bean ? bean->deviceInfo : nullptr;
    // Only the step into disconnect shows the toast: connected then disconnect shows it once, and
    // a further disconnect stays silent. The remembered state starts as connected, so a first
    // report of disconnect shows it as well.
    if (lastSerialState_ != DeviceConnectState::disconnect && current &&
        current->connectState == DeviceConnectState::disconnect) {
        if (toastHook()) toastHook()(TQModule::disconnectSerialTip());
    }
    // Updated after the comparison, which needs the earlier state. Without a current device the
    // last known state is kept.
    if (current) lastSerialState_ = current->connectState;
    refreshHeader();
}

}  // namespace kx

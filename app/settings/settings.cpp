/*
 * Builds the settings page as a menu on the left and one content panel on the right, either the
 * language list or the firmware panel. The page is not updated piecemeal: a change of panel,
 * language or reported device data goes through rebuild, which replaces the whole widget tree from
 * the current state. Only the progress row is refreshed in place, through pointers that are set
 * while the firmware panel exists. The firmware work lives in FirmwareUpgradeFlow, which survives
 * rebuilds and reports back through signals.
 */
#include "app/settings/settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/firmware_upgrade_flow.h"
#include "app/settings/settings_host.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_widgets.h"
#include "device/device_model.h"
#include "device/net/dov_http_model.h"
#include "device/tq_helper.h"
#include "foundation/config/overlays.h"
#include "foundation/log/l.h"
#include "foundation/platform/package_info.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/util/image_ex.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/intl_lookup.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/layout/flow_layout.h"
#include "ui_kit/tile/tile_mixin.h"
#include "ui_kit/widget_ex/tap_area.h"

namespace kx {

namespace {

const QColor kLineColor(0, 0, 0, 66);
constexpr QRgb kPrimary = 0xFF785900u;

// A line of the given thickness centred in a box of the given extent.
class Divider : public QWidget {
public:
    Divider(Qt::Orientation orientation, int extent, int thickness, QWidget* parent = nullptr)
        : QWidget(parent), orientation_(orientation), thickness_(thickness) {
        if (orientation == Qt::Horizontal) {
            setFixedHeight(extent);
        } else {
            setFixedWidth(extent);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (orientation_ == Qt::Horizontal) {
            // With an extent of 15 and a thickness of 2 the line starts at y = (15 - 2) / 2 = 6,
            // leaving 6 pixels above it and 7 below. When both are equal, the line fills the box.
            p.fillRect(QRect(0, (height() - thickness_) / 2, width(), thickness_), kLineColor);
        } else {
            p.fillRect(QRect((width() - thickness_) / 2, 0, thickness_, height()), kLineColor);
        }
    }

private:
    Qt::Orientation orientation_;
    int thickness_;
};

QLabel* boldLabel(const QString& text, int pixelSize, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(pixelSize));
    return label;
}

// The language the texts are shown in now.
QString currentLanguage() {
    // When no message locale gives a language part, the language of Qt's default locale is used
    // instead.
    const QString language = LocaleNames::languagePart(IntlLookup::currentLocale());
    return language.isEmpty() ? AppLocale::fromQLocale(QLocale()).languageCode : language;
}

std::optional<QString> platformCountry() {
    const QLocale::Territory territory = QLocale::system().territory();
    // Without a known territory there is no country, and isLocaleSelected then marks no row unless
    // a country has been stored.
    if (territory == QLocale::AnyTerritory) return std::nullopt;
    return QLocale::territoryToCode(territory);
}

}  // namespace

// The country code is the key of a row: it decides the selection and forms the row's object name,
// so it must differ between entries. The names are fixed texts, so each language stays readable
// whatever language is active.
const QList<LocaleBean>& Settings::localeList() {
    static const QList<LocaleBean> list{
        {QStringLiteral("English"), QStringLiteral("en"), QStringLiteral("US"),
         QStringLiteral("packages/kx_module/assets/png/english.png")},
        {QStringLiteral("中文(简体)"), QStringLiteral("zh"), QStringLiteral("CN"),
         QStringLiteral("packages/kx_module/assets/png/chinese.png")},
    };
    return list;
}

bool Settings::isLocaleSelected(const LocaleBean& bean) {
    // The presence of the key decides, not its value: once a country is stored, even an empty one,
    // the system's territory is no longer consulted. A stored "US" switches on the English row
    // only.
    const std::optional<QString> country = QvsStringEx::qvsHaveKey(SettingsKeys::kUserLocaleCountry)
                                               ? SettingsKeys::userLocaleCountry()
                                               : platformCountry();
    // Equality, not containment: an empty stored country is contained in every code.
    return country && !country->isEmpty() && bean.countryCode == *country;
}

QString Settings::helpPageAddress(const QString& page) {
    QString base = SettingsKeys::helpSiteAddress();
    while (base.endsWith(u'/')) base.chop(1);
    // The help pages are addressed in two languages, so any language but Chinese falls back to
    // English. With the base "site/" and the page "operation", Chinese gives
    // "site/operation_zh.html".
    const QString language = currentLanguage() == u"zh" ? QStringLiteral("zh") : QStringLiteral("en");
    return base + QStringLiteral("/%1_%2.html").arg(page, language);
}

Settings::Settings(DeviceModel* deviceModel, DovHttpModel* httpModel, SettingsHost& host, QWidget* parent)
    : QWidget(parent),
      deviceModel_(deviceModel),
      httpModel_(httpModel),
      host_(host),
      flow_(new FirmwareUpgradeFlow(deviceModel, this)) {
    setObjectName(QStringLiteral("settings"));
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    // The signals are connected before initState and the first rebuild, so nothing the flow or the
    // notifier emits from then on is missed.
    connect(flow_, &FirmwareUpgradeFlow::progressChanged, this, &Settings::updateProgressRow);
    connect(flow_, &FirmwareUpgradeFlow::message, this, &Settings::toast);
    connect(flow_, &FirmwareUpgradeFlow::upgradeOffered, this, &Settings::showUpgradeDialog);
    // The engraver answers the flash-data query after the page was built.
    for (auto changed : {&TqHelperNotifier::macAddressChanged, &TqHelperNotifier::firmwareVersionChanged}) {
        connect(&TqHelper::notifier(), changed, this, [this] {
            // The MAC address and firmware version appear only on the firmware panel, so the
            // language panel need not be rebuilt for them.
            if (selectedPanel_ == firmwarePanel) rebuild();
        });
    }
    initState();
    rebuild();
}

void Settings::initState() {
    if (deviceModel_) {
        // The result of the query is not used here; changed values reach the page through the
        // notifier connected in the constructor. A failure is only logged, and the application is
        // the context because the page may close first.
        deviceModel_->sendCommand(CommandType::QUERY_FLASH_DATA)
            .onFailed(QCoreApplication::instance(), [](const std::exception& error) {
                L::w(QStringLiteral("settings flash-data query failed: ") + QString::fromUtf8(error.what()));
            });
        if (httpModel_) httpModel_->doUrlInfo(deviceModel_);
    }
}

QSize Settings::windowSize() const {
    // A page that has no parent yet is its own window(), so its own size stands in until it is
    // placed in a real one.
    return window() && window() != this ? window()->size() : size();
}

bool Settings::isDeviceConnected() const {
    return deviceModel_ && deviceModel_->isConnected();
}

// Replaces the page with one built from the current state. It is often called from a signal of a
// widget inside the old page, such as a menu button or a language switch, so the old page is only
// detached now and deleted later; deleting it at once would destroy the sender while its signal is
// still being handled.
void Settings::rebuild() {
    if (page_) {
        page_->hide();
        page_->setParent(nullptr);
        page_->deleteLater();
    }
    // These point into the old page. They are cleared before the build because only
    // buildFirmwarePanel sets them again; with the language panel they must stay null so that
    // updateProgressRow does nothing.
    progressRow_ = nullptr;
    progressLabel_ = nullptr;
    progressBar_ = nullptr;
    page_ = buildBodyList();
    layout()->addWidget(page_);
    // A new progress row starts without caption or percentage, so the flow's present state is
    // applied at once and a running transfer carries on visibly.
    updateProgressRow();
    // A child added to a parent already on screen starts hidden. During construction the page is
    // not visible yet, and showing it later shows its children too.
    if (isVisible()) page_->show();
}

QWidget* Settings::buildBodyList() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setAlignment(Qt::AlignTop);

    auto* header = new QHBoxLayout;
    auto* back = new QToolButton(page);
    back->setObjectName(QStringLiteral("back"));
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] { DialogMixin::closeDialogIf(this); });
    header->addWidget(back);
    header->addWidget(boldLabel(TQModule::setting(), 18, page), 1);
    column->addLayout(header);
    auto* headerLine = new QFrame(page);
    headerLine->setFrameShape(QFrame::HLine);
    headerLine->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 31);"));
    column->addWidget(headerLine);
    column->addWidget(new Divider(Qt::Horizontal, 15, 2, page));

    auto* body = new QHBoxLayout;
    body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* menu = new QWidget(page);
    menu->setFixedWidth(150);
    auto* menuColumn = new QVBoxLayout(menu);
    menuColumn->setContentsMargins(0, 5, 0, 0);
    menuColumn->setSpacing(18);
    // Capturing by reference is fine because the helper is called only while this function runs;
    // the action itself is moved into the connection and lives as long as that does.
    const auto addEntry = [&](const char* name, const QString& text, std::function<void()> action) {
        auto* button = new SettingsMenuButton(text, menu);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        menuColumn->addWidget(button);
    };
    addEntry("switchLanguage", TQModule::switchLanguage(), [this] { selectPanel(languagePanel); });
    addEntry("firmwareUpgrade", TQModule::firmwareUpgrade(), [this] { selectPanel(firmwarePanel); });
    addEntry("softwareVersion", TQModule::softwareVersion(), [this] { showSoftwareVersion(); });
    addEntry("helpCenter", TQModule::helpCenter(),
             [this] { launchUrl(helpPageAddress(QStringLiteral("operation"))); });
    addEntry("privacyAgreement", TQModule::privacyAgreement(),
             [this] { launchUrl(helpPageAddress(QStringLiteral("privacy"))); });
    menuColumn->addStretch(1);
    body->addWidget(menu, 0, Qt::AlignTop);

    auto* line = new Divider(Qt::Vertical, 3, 3, page);
    line->setFixedHeight(windowSize().height() / 3);
    body->addWidget(line, 0, Qt::AlignTop);

    QWidget* content = buildContent(selectedPanel_);
    // The panel builders return widgets without a parent, so this call is what gives the panel its
    // owner.
    content->setParent(page);
    // The lower bound matters for a window narrower than 4 pixels, where the integer division
    // gives 0.
    content->setFixedWidth(std::max(1, windowSize().width() / 4));
    body->addWidget(content, 0, Qt::AlignTop);
    body->addStretch(1);
    column->addLayout(body);
    return page;
}

QWidget* Settings::buildContent(int panel) {
    // Any value other than firmwarePanel shows the language list.
    if (panel == firmwarePanel) return buildFirmwarePanel();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("languagePanel"));
    auto* rows = new QVBoxLayout(content);
    rows->setAlignment(Qt::AlignTop);
    for (const LocaleBean& bean : localeList())
        rows->addWidget(buildLocaleTitle(bean, isLocaleSelected(bean)));
    return content;
}

QWidget* Settings::buildLocaleTitle(const LocaleBean& bean, bool selected) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("locale_") + bean.countryCode);
    auto* layout = new QHBoxLayout(row);
    auto* flag = new QLabel(row);
    const QImage image = loadAssetImage(bean.icon);
    if (!image.isNull())
        flag->setPixmap(QPixmap::fromImage(image.scaledToWidth(45, Qt::SmoothTransformation)));
    // The fixed width keeps the names aligned even when the flag image could not be loaded.
    flag->setFixedWidth(45);
    layout->addWidget(flag);
    auto* name = new QLabel(bean.name, row);
    name->setStyleSheet(QStringLiteral("color: #785900;"));
    layout->addWidget(name, 1);
    auto* toggle = new RSwitch(selected, row);
    toggle->setObjectName(QStringLiteral("switch"));
    // The slot uses the selection state from when the row was built and ignores the switch's new
    // position. The bean is copied into the lambda, which stays valid during the rebuild it
    // triggers because the old row is deleted later.
    connect(toggle, &RSwitch::toggled, this, [this, bean, selected] { switchLocale(bean, selected); });
    layout->addWidget(toggle);
    return row;
}

// The choice is stored before the rebuild, because isLocaleSelected reads it back to set the
// switches. Tapping the row that is already on stores nothing but still applies its locale, and
// the rebuild turns its switch on again, so a language cannot be switched off.
void Settings::switchLocale(const LocaleBean& bean, bool selected) {
    if (!selected) SettingsKeys::setUserLocale(bean.languageCode, bean.countryCode);
    host_.updateLocale(AppLocale{bean.languageCode, {}, bean.countryCode});
    rebuild();
}

QWidget* Settings::buildFirmwarePanel() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("firmwarePanel"));
    auto* column = new QVBoxLayout(content);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* picture = new QLabel(content);
    QPixmap pixmap = QPixmap::fromImage(loadAssetImage(QStringLiteral("assets/png/version_update_bg.png")));
    // Two image pixels make one logical pixel, so a picture 400 pixels wide takes up 200 in the
    // layout.
    pixmap.setDevicePixelRatio(2);
    picture->setPixmap(pixmap);
    column->addWidget(picture, 0, Qt::AlignTop | Qt::AlignLeft);

    // Read once, so the MAC line and the text of the check label always agree on the connection
    // state.
    const bool connected = isDeviceConnected();
    if (connected) {
        auto* mac = boldLabel(TQModule::macAddress() + TqHelper::macAddress.value_or(QString()), 13, content);
        mac->setObjectName(QStringLiteral("macAddress"));
        column->addWidget(mac);
    }
    // A label, not a push button: the not-connected warning needs more than one line.
    auto* check = new TapLabel(connected ? TQModule::firmwareVersion() + QStringLiteral("：") +
                                               TqHelper::firmwareVersion.value_or(QStringLiteral("null"))
                                         : TQModule::deviceNotConnected(),
                               content);
    check->setObjectName(QStringLiteral("checkFirmware"));
    check->setWordWrap(true);
    check->setCursor(Qt::PointingHandCursor);
    check->setStyleSheet(
        QStringLiteral("font-weight: bold; font-size: 13px; color: #785900; padding: 6px 0;"));
    connect(check, &TapLabel::tapped, flow_, &FirmwareUpgradeFlow::checkFirmware);
    column->addWidget(check);

    auto* row = new QWidget(content);
    row->setObjectName(QStringLiteral("progressRow"));
    // The bar moves below its label when both do not fit the panel's width.
    FlowSettings flow;
    flow.childGap = 6;
    auto* rowLayout = new FlowLayout(flow, row);
    auto* label = boldLabel(QString(), 13, row);
    rowLayout->addWidget(label);
    auto* bar = new LineProgressBar(row);
    // An eighth of the window width, 150 for a window 1200 wide, but never less than the bar's
    // height of 24.
    bar->setFixedSize(std::max(24, windowSize().width() / 8), 24);
    rowLayout->addWidget(bar);
    column->addWidget(row);
    // Kept so that progress signals can refresh the row without rebuilding the page; the three
    // pointers are set together.
    progressRow_ = row;
    progressLabel_ = label;
    progressBar_ = bar;
    return content;
}

void Settings::updateProgressRow() {
    // The row is absent while the language panel is shown. The percentage stays in the flow, so
    // nothing is lost until the firmware panel is opened again.
    if (!progressRow_) return;
    const int progress = flow_->progress();
    progressRow_->setVisible(progress > 0);
    // The cast depends on buildFirmwarePanel storing a QLabel here. Testing progressRow_ alone is
    // enough, because the label and the bar are its children and are set and cleared with it.
    static_cast<QLabel*>(progressLabel_.data())
        ->setText(flow_->isUpgrading() ? TQModule::upgradeProgress() : TQModule::downloadProgress());
    progressBar_->setPercent(progress);
}

void Settings::selectPanel(int panel) {
    // Remembered so that later rebuilds, for a new language or a show event, return to the same
    // panel.
    selectedPanel_ = panel;
    rebuild();
}

void Settings::showSoftwareVersion() {
    // The screen may close before the answer; the application outlives the future.
    appVersionCode().then(QCoreApplication::instance(), [self =
                                                             QPointer<Settings>(this)](const QString& code) {
        if (!self) return;
        bool ok = false;
        const int number = code.trimmed().toInt(&ok);
        // A version code that is not a whole number is shown as 0; blanks around it are ignored,
        // so " 12 " shows 12.
        self->toast(TQModule::softwareVersion() + QStringLiteral(": ") + QString::number(ok ? number : 0));
    });
}

void Settings::showUpgradeDialog() {
    auto* dialog = new IosNormalDialog(
        {TQModule::warning(), TQModule::upgradeWarning(), TQModule::cancel(), TQModule::confirm()});
    dialog->setObjectName(QStringLiteral("upgradeDialog"));
    QPointer<FirmwareUpgradeFlow> flow(flow_);
    DialogExtension::showWidgetDialog(this, dialog, {}, [flow](const QVariant& result) {
        // Only a true result starts the upgrade; an empty QVariant converts to false and counts as
        // a refusal. The guard covers a flow destroyed while the dialog was open.
        if (flow && result.toBool()) flow->confirmUpgrade();
    });
}

void Settings::launchUrl(const QString& address) {
    // Strict parsing makes an address with characters illegal in a URL invalid, where the tolerant
    // mode would try to repair it.
    const QUrl url(address, QUrl::StrictMode);
    // Only web pages: the address comes from a setting, and anything else would be run.
    const bool web =
        url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty();
    // The host is asked only when the address passed the test; a rejected address and a failed
    // opening share the log entry and the message below.
    if (web && host_.openUrl(url)) return;
    L::e(QStringLiteral("Could not launch ") + address);
    toast(TQModule::openPageFailed());
}

// Every text for the user on this page, including those of the flow, goes through here, so
// messageShown reports each one that was displayed.
void Settings::toast(const QString& text) {
    toastBlur(text);
    emit messageShown(text);
}

void Settings::changeEvent(QEvent* event) {
    // Labels take their translated text when they are created, so a language change needs new
    // widgets.
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

void Settings::showEvent(QShowEvent* event) {
    // The panel widths follow the window, which is known only once the page is in it.
    rebuild();
    QWidget::showEvent(event);
}

}  // namespace kx

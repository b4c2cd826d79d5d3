#include "app/my_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/factory_app.h"
#include "app/kestrix.h"
#include "app/s.h"
#include "foundation/config/global_app.h"
#include "foundation/config/global_config.h"
#include "foundation/log/l.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/viewmodel/view_model_scope.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/l10n/intl_core.h"
#include "ui_kit/l10n/localizations.h"
#include "ui_kit/l10n/qt_localization_delegate.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/widget_ex/view_helpers.h"

namespace kx {

namespace {
const QString kLanguageKey = QStringLiteral("UserLocaleLanguage");
const QString kCountryKey = QStringLiteral("UserLocaleCountry");

QString orNull(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("null");
}
}  // namespace

void installAppLocalizations() {
    auto& l10n = AppLocalizations::instance();
    if (l10n.isInstalled<SLocalizationDelegate>()) return;
    // The application's merged tables must be the first registered for a locale.
    l10n.install(std::make_shared<SLocalizationDelegate>());
    l10n.install(std::make_shared<AppLocalizationDelegate>());
    l10n.install(std::make_shared<IntlCoreLocalizationDelegate>());
    // Qt's own dialogs (the album's file dialog) speak the application's language too.
    l10n.install(std::make_shared<QtLocalizationDelegate>());
}

MyApp::MyApp(ShellHost& host, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("myApp"));
    setWindowTitle(QStringLiteral("Kestrix"));
    installAppLocalizations();
    // Toasts, dialogs and the process-wide view models are found through the window.
    ViewModelWidgetEx::wrapGlobalViewModelProvider(this);
    GlobalApp::attach(this);
    FactoryApp::myapp().updateLocale = [this](const AppLocale& locale) { updateLocale(locale); };
    rebuild();
    kestrix_ = new Kestrix(host, this);
    setCentralWidget(kestrix_);
}

AppLocale MyApp::chooseLocale(const std::optional<AppLocale>& requested) {
    if (qvsHaveKey(kCountryKey)) {
        return AppLocale{qvsGet<QString>(kLanguageKey).value_or(QString()), {}, qvsGet<QString>(kCountryKey)};
    }
    if (requested) return *requested;
    return AppLocale::fromQLocale(platformLocale());
}

QPalette MyApp::themePalette() {
    QPalette palette;
    const QColor primary(0xFF785900u), surface(0xFFFFFBFFu), onSurface(0xFF1E1B16u);
    palette.setColor(QPalette::Window, surface);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::AlternateBase, QColor(0xFFF5E0BBu));
    palette.setColor(QPalette::WindowText, onSurface);
    palette.setColor(QPalette::Text, onSurface);
    palette.setColor(QPalette::Button, QColor(0xFFFFDF9Eu));
    palette.setColor(QPalette::ButtonText, onSurface);
    palette.setColor(QPalette::Highlight, primary);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, primary);
    palette.setColor(QPalette::Mid, QColor(0xFF7F7667u));
    return palette;
}

void MyApp::rebuild() {
    const QPalette palette = themePalette();
    QApplication::setPalette(palette);
    QFont font = QApplication::font();
    // The Windows family first; elsewhere Lato and Noto CJK stand in for it.
    font.setFamilies(
        {QStringLiteral("微软雅黑"), QStringLiteral("Lato"), QStringLiteral("Noto Sans CJK SC")});
    QApplication::setFont(font);
    // Qt posts the change to the widgets that exist already, this window among them; left in the
    // queue it would arrive after the first frame, which would then be drawn in Qt's own font and
    // colours and be laid out and drawn again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
    GlobalConfig::def().themeData = palette;
    GlobalConfig::def().globalTheme = GlobalTheme{};

    L::i(orNull(qvsGet<QString>(kLanguageKey)) + QStringLiteral(", ") + orNull(qvsGet<QString>(kCountryKey)));
    locale_ = AppLocalizations::instance().setLocale(chooseLocale(requested_));
}

void MyApp::updateLocale(const AppLocale& locale) {
    L::i(QStringLiteral("改变语言: ") + locale.name());
    requested_ = locale;
    rebuild();
}

void MyApp::setVisible(bool visible) {
    QMainWindow::setVisible(visible);
    // Widgets that settle their size while they are shown ask for a new layout through the event
    // queue, which Qt would answer only after the first frame; answered now, the first frame is
    // drawn as it stays instead of being laid out and drawn again a moment later.
    if (visible) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void MyApp::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && kestrix_ && !DialogHost::isDialogOpen(this)) {
        kestrix_->onBackRequested();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MyApp::closeEvent(QCloseEvent* event) {
    if (kestrix_ && !kestrix_->onCloseRequested()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MyApp::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton && kestrix_ && !DialogHost::isDialogOpen(this)) {
        kestrix_->onBackRequested();
        return;
    }
    QMainWindow::mouseReleaseEvent(event);
}

}  // namespace kx

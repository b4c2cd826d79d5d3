/*
 * Chooses the application's locale and brings texts and widgets in line with it. setLocale()
 * resolves the wish, runs the installed loaders, records the result, sets Qt's default locale and
 * then notifies. Loaders that use LocalizationLoad register their tables in the shared lookup.
 * install() only stores a loader, so one added later loads nothing until the next setLocale().
 */
#include "ui_kit/l10n/localizations.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "ui_kit/l10n/intl_lookup.h"

namespace kx {

namespace LocalizationLoad {

namespace {
const QString kZh = QStringLiteral("zh");
const QString kEn = QStringLiteral("en");

// The module's code for a name: the name itself, its canonical form, then its language part.
QString matchCode(const QString& name) {
    // "zh_TW" fails as it stands and in canonical form, then matches through its language part
    // "zh".
    for (const QString& candidate :
         {name, LocaleNames::canonicalized(name), LocaleNames::languagePart(name)}) {
        if (candidate == kZh || candidate == kEn) return candidate;
    }
    return {};
}
}  // namespace

bool initializeMessages(const QString& localeName, const TextTables& tables) {
    const QString code = matchCode(localeName);
    if (code.isEmpty()) return false;
    // The result is ignored because a code that already has a table still counts as a match.
    IntlLookup::registerTable(code, code == kZh ? &tables.zh : &tables.en);
    return true;
}

void load(const AppLocale& locale, const TextTables& tables) {
    const QString name = LocaleNames::canonicalized(locale.name());
    // A name that matches nothing registers no table but still becomes current, so lookups can
    // fall back to their default texts.
    initializeMessages(name, tables);
    IntlLookup::setCurrentLocale(name);
}

bool isSupported(const AppLocale& locale) {
    return locale.languageCode == kZh || locale.languageCode == kEn;
}

}  // namespace LocalizationLoad

namespace {
QList<AppLocale> chineseAndEnglish() {
    return {AppLocale{QStringLiteral("zh"), {}, std::nullopt},
            AppLocale{QStringLiteral("en"), {}, std::nullopt}};
}
}  // namespace

QList<AppLocale> LocalizationsDelegate::supportedLocales() const {
    return chineseAndEnglish();
}

bool LocalizationsDelegate::isSupported(const AppLocale& locale) const {
    return LocalizationLoad::isSupported(locale);
}

AppLocalizations& AppLocalizations::instance() {
    // Never deleted, so it stays valid while other static objects are destroyed at exit.
    static AppLocalizations* localizations = new AppLocalizations;
    return *localizations;
}

void AppLocalizations::install(std::shared_ptr<LocalizationsDelegate> delegate) {
    delegates_.push_back(std::move(delegate));
}

AppLocale AppLocalizations::resolve(const AppLocale& wished, const QList<AppLocale>& supported) {
    for (const AppLocale& s : supported)
        if (s.languageCode == wished.languageCode && s.countryCode == wished.countryCode) return wished;
    // Returns the wish, not the supported entry, to keep its country: "en_GB" matches "en" here
    // and stays "en_GB".
    for (const AppLocale& s : supported)
        if (s.languageCode == wished.languageCode) return wished;
    return supported.value(0, AppLocale{QStringLiteral("zh"), {}, std::nullopt});
}

AppLocale AppLocalizations::setLocale(const AppLocale& wished) {
    const AppLocale locale = resolve(wished, chineseAndEnglish());
    // Loaders run before the notifications, so widgets that set their texts again already read the
    // new language.
    for (const auto& d : delegates_)
        if (d->isSupported(locale)) d->load(locale);
    current_ = locale;
    QLocale::setDefault(QLocale(locale.name()));
    emit localeChanged(locale);
    // QWidget passes LanguageChange on to its children, so the top-level widgets are enough.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(w, &change);
        }
    }
    return locale;
}

void AppLocalizations::resetForTesting() {
    delegates_.clear();
    current_.reset();
}

}  // namespace kx

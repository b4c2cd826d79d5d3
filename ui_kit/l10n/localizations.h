#pragma once

#include <QList>
#include <QObject>
#include <memory>
#include <vector>

#include "ui_kit/l10n/app_locale.h"
#include "ui_kit/l10n/message.h"

namespace kx {

// The Chinese and English tables of one text class.
struct TextTables {
    const MessageLookup& zh;
    const MessageLookup& en;
};

namespace LocalizationLoad {
// Registers the class's table for the locale name, unless another class registered the code
// first; false when neither "zh" nor "en" fits the name (nothing is registered then).
bool initializeMessages(const QString& localeName, const TextTables& tables);
// Registers the table and makes the locale's canonical name the current one; never fails.
void load(const AppLocale& locale, const TextTables& tables);
// Whether the locale's language is Chinese or English, whatever the country.
bool isSupported(const AppLocale& locale);
}  // namespace LocalizationLoad

// A loader of one text class's texts, called whenever the application's locale is set or
// changed.
class LocalizationsDelegate {
public:
    virtual ~LocalizationsDelegate() = default;
    // Chinese first: it is the fallback for every unsupported locale.
    virtual QList<AppLocale> supportedLocales() const;
    virtual bool isSupported(const AppLocale& locale) const;
    virtual void load(const AppLocale& locale) const = 0;
    // A new loader object never forces a reload.
    virtual bool shouldReload(const LocalizationsDelegate&) const { return false; }
};

// The application's locale and its text loaders. A locale change loads every loader and then
// tells every open widget to set its texts again: each widget gets QEvent::LanguageChange (in
// changeEvent), and localeChanged is emitted for code that is not a widget.
class AppLocalizations : public QObject {
    Q_OBJECT
public:
    static AppLocalizations& instance();

    void install(std::shared_ptr<LocalizationsDelegate> delegate);
    template <class T>
    bool isInstalled() const {
        for (const auto& d : delegates_)
            if (dynamic_cast<const T*>(d.get())) return true;
        return false;
    }

    // Resolves the wished locale against Chinese and English (same language and country, then
    // same language, else Chinese), loads the loaders that support it and notifies.
    AppLocale setLocale(const AppLocale& wished);
    const std::optional<AppLocale>& current() const { return current_; }

    static AppLocale resolve(const AppLocale& wished, const QList<AppLocale>& supported);

    // Forgets the loaders and the locale; for tests.
    void resetForTesting();

signals:
    void localeChanged(const kx::AppLocale& locale);

private:
    AppLocalizations() = default;
    std::vector<std::shared_ptr<LocalizationsDelegate>> delegates_;
    std::optional<AppLocale> current_;
};

}  // namespace kx

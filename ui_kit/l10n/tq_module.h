#pragma once

#include <QString>
#include <optional>

#include "ui_kit/l10n/intl_lookup.h"
#include "ui_kit/l10n/localizations.h"
#include "ui_kit/l10n/message.h"

class QWidget;

namespace kx {

// The module's texts for the device, project, design and shell screens. It holds nothing: every
// accessor answers in the current locale's language, or its Chinese text where that language
// has none. Accessors are static, so TQModule::cancel() and TQModule::of(w).cancel() both work.
class TQModule {
public:
#define KX_MSG(key, zh, en)                                                  \
    static QString key() {                                                   \
        return IntlLookup::lookup(QStringLiteral(#key), QStringLiteral(zh)); \
    }
#define KX_MSG_NAMED(name, key, zh, en)                                     \
    static QString name() {                                                 \
        return IntlLookup::lookup(QStringLiteral(key), QStringLiteral(zh)); \
    }
#define KX_MSG_HIDDEN(key, zh, en)
#define KX_MSG_ARG(key, zh, en)
#include "ui_kit/l10n/tq_module_messages.inc"
#undef KX_MSG
#undef KX_MSG_NAMED
#undef KX_MSG_HIDDEN
#undef KX_MSG_ARG

    // Any widget may ask; the answer is the same stateless object.
    static TQModule of(const QWidget* context);
    // None until the module's loader is installed and a supported locale is loaded.
    static std::optional<TQModule> maybeOf(const QWidget* context);
    // Registers the module's table for the locale (unless already there) and makes the locale
    // current. Never fails: an unsupported name leaves every text at its Chinese default.
    static TQModule load(const AppLocale& locale);
    // Whether "zh" or "en" matched the name; registers the matched table.
    static bool initializeMessages(const QString& localeName);
    static TextTables tables();
};

namespace TQModuleExt {
// For keys known only at run time (material presets): the key's text in the current language,
// else the given default. Keys whose message wants arguments answer the default.
QString getOf(const QString& defaultText, const QString& key);
}  // namespace TQModuleExt

// The module's loader for the application's localisations.
class AppLocalizationDelegate : public LocalizationsDelegate {
public:
    void load(const AppLocale& locale) const override { TQModule::load(locale); }
};

const MessageMap& tqModuleZhMessages();
const MessageMap& tqModuleEnMessages();

}  // namespace kx

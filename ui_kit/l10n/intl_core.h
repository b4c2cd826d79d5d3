#pragma once

#include <QString>
#include <optional>

#include "ui_kit/l10n/intl_lookup.h"
#include "ui_kit/l10n/localizations.h"
#include "ui_kit/l10n/message.h"

class QWidget;

namespace kx {

// The kit's own texts (keypad, adapters). Same rules as TQModule; the application merges its
// tables after the module's, so a core text wins where both have a key.
class IntlCore {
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
#include "ui_kit/l10n/intl_core_messages.inc"
#undef KX_MSG
#undef KX_MSG_NAMED
#undef KX_MSG_HIDDEN
#undef KX_MSG_ARG

    // Any widget may ask; the answer is the same stateless object.
    static IntlCore of(const QWidget* context);
    // None until the module's loader is installed and a supported locale is loaded.
    static std::optional<IntlCore> maybeOf(const QWidget* context);
    // Registers the module's table for the locale (unless already there) and makes the locale
    // current. Never fails: an unsupported name leaves every text at its Chinese default.
    static IntlCore load(const AppLocale& locale);
    // Whether "zh" or "en" matched the name; registers the matched table.
    static bool initializeMessages(const QString& localeName);
    static TextTables tables();
};

// The core texts' loader for the application's localisations.
class IntlCoreLocalizationDelegate : public LocalizationsDelegate {
public:
    void load(const AppLocale& locale) const override { IntlCore::load(locale); }
};

const MessageMap& intlCoreZhMessages();
const MessageMap& intlCoreEnMessages();

}  // namespace kx

#pragma once

#include <QString>
#include <optional>
#include <span>

#include "ui_kit/l10n/localizations.h"
#include "ui_kit/l10n/message.h"

class QWidget;

namespace kx {

// What every text class shares: it holds nothing, its tables come from the rows of its table file,
// and it answers only once its loader is installed. Module lists its rows; Delegate is the loader
// that the application installs for it.
template <class Module, class Delegate>
class MessageModule {
public:
    // Any widget may ask; the answer is the same stateless object.
    static Module of(const QWidget*) { return Module(); }
    // None until the module's loader is installed and a supported locale is loaded.
    static std::optional<Module> maybeOf(const QWidget*) {
        const AppLocalizations& l10n = AppLocalizations::instance();
        if (!l10n.isInstalled<Delegate>() || !l10n.current()) return std::nullopt;
        return Module();
    }
    // Registers the module's table for the locale (unless already there) and makes the locale
    // current. Never fails: an unsupported name leaves every text at its Chinese default.
    static Module load(const AppLocale& locale) {
        LocalizationLoad::load(locale, tables());
        return Module();
    }
    // Whether "zh" or "en" matched the name; registers the matched table.
    static bool initializeMessages(const QString& localeName) {
        return LocalizationLoad::initializeMessages(localeName, tables());
    }
    // Built once; the application copies from the same objects on every call.
    static TextTables tables() {
        static const MessageLookup zh = zhMessagesFromRows(Module::rows().data(), int(Module::rows().size()));
        static const MessageLookup en = enMessagesFromRows(Module::rows().data(), int(Module::rows().size()));
        return TextTables{zh, en};
    }
};

// The loader of one text class's texts.
template <class Module>
class MessageModuleDelegate : public LocalizationsDelegate {
public:
    void load(const AppLocale& locale) const override { Module::load(locale); }
};

}  // namespace kx

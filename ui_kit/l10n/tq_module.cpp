#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

// Every row kind lands in the tables; the kinds differ only in the accessors they get.
#define KX_MSG(key, zh, en) {#key, zh, en},
#define KX_MSG_NAMED(name, key, zh, en) {key, zh, en},
#define KX_MSG_HIDDEN KX_MSG
#define KX_MSG_ARG KX_MSG
constexpr MessageRow kRows[] = {
#include "ui_kit/l10n/tq_module_messages.inc"
};
#undef KX_MSG
#undef KX_MSG_NAMED
#undef KX_MSG_HIDDEN
#undef KX_MSG_ARG
constexpr int kRowCount = int(sizeof(kRows) / sizeof(kRows[0]));

const MessageLookup& zhTable() {
    static const MessageLookup table = zhMessagesFromRows(kRows, kRowCount);
    return table;
}

const MessageLookup& enTable() {
    static const MessageLookup table = enMessagesFromRows(kRows, kRowCount);
    return table;
}

}  // namespace

TextTables TQModule::tables() {
    return TextTables{zhTable(), enTable()};
}

TQModule TQModule::of(const QWidget*) {
    return TQModule();
}

std::optional<TQModule> TQModule::maybeOf(const QWidget*) {
    const AppLocalizations& l10n = AppLocalizations::instance();
    if (!l10n.isInstalled<AppLocalizationDelegate>() || !l10n.current()) return std::nullopt;
    return TQModule();
}

TQModule TQModule::load(const AppLocale& locale) {
    LocalizationLoad::load(locale, tables());
    return TQModule();
}

bool TQModule::initializeMessages(const QString& localeName) {
    return LocalizationLoad::initializeMessages(localeName, tables());
}

QString TQModuleExt::getOf(const QString& defaultText, const QString& key) {
    return IntlLookup::lookup(key, defaultText);
}

const MessageMap& tqModuleZhMessages() {
    return zhTable().messages;
}

const MessageMap& tqModuleEnMessages() {
    return enTable().messages;
}

}  // namespace kx

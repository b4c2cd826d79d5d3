#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

const MessageLookup& zhTable() {
    static const MessageLookup table{QStringLiteral("zh"), [] {
                                         MessageMap m;
#define KX_MSG(key, zh, en) m.insert(QStringLiteral(#key), Message(QStringLiteral(zh)));
#define KX_MSG_NAMED(name, key, zh, en) m.insert(QStringLiteral(key), Message(QStringLiteral(zh)));
#define KX_MSG_HIDDEN KX_MSG
#define KX_MSG_ARG KX_MSG
#include "ui_kit/l10n/tq_module_messages.inc"
#undef KX_MSG
#undef KX_MSG_NAMED
#undef KX_MSG_HIDDEN
#undef KX_MSG_ARG
                                         return m;
                                     }()};
    return table;
}

void insertEnglish(MessageMap& m, const char* key, const char* en) {
    if (en) m.insert(QString::fromLatin1(key), Message(QString::fromUtf8(en)));
}

const MessageLookup& enTable() {
    static const MessageLookup table{QStringLiteral("en"), [] {
                                         MessageMap m;
#define KX_MSG(key, zh, en) insertEnglish(m, #key, en);
#define KX_MSG_NAMED(name, key, zh, en) insertEnglish(m, key, en);
#define KX_MSG_HIDDEN KX_MSG
#define KX_MSG_ARG KX_MSG
#include "ui_kit/l10n/tq_module_messages.inc"
#undef KX_MSG
#undef KX_MSG_NAMED
#undef KX_MSG_HIDDEN
#undef KX_MSG_ARG
                                         return m;
                                     }()};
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

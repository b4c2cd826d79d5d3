/*
 * Holds the application's own two text tables, Chinese and English, and hands them to the shared
 * lookup and loading code. Both are function-local statics, so each is built on first use and
 * stays one object: what mergeIntl passes on and what tables returns come from the same two
 * tables.
 */
#include "app/s.h"

#include "ui_kit/l10n/intl_lookup.h"
#include "ui_kit/l10n/intl_merge.h"

namespace kx {

namespace {
MessageLookup& zhTable() {
    static MessageLookup table{QStringLiteral("zh"), MessageMap{{QStringLiteral("appTitle"),
                                                                 Message(QStringLiteral("Vandor雕刻机"))}}};
    return table;
}

MessageLookup& enTable() {
    static MessageLookup table{QStringLiteral("en"),
                               MessageMap{{QStringLiteral("appTitle"), Message(QStringLiteral("Vandor"))}}};
    return table;
}
}  // namespace

QString S::appTitle() {
    return IntlLookup::lookup(QStringLiteral("appTitle"), QStringLiteral("Vandor雕刻机"));
}

void S::mergeIntl() {
    // Lets a second call return before the tables are merged again.
    static bool merged = false;
    if (merged) return;
    merged = true;
    kx::mergeIntl(zhTable().messages, enTable().messages);
}

bool S::initializeMessages(const QString& localeName) {
    return LocalizationLoad::initializeMessages(localeName, tables());
}

S S::load(const AppLocale& locale) {
    LocalizationLoad::load(locale, tables());
    return S{};
}

TextTables S::tables() {
    return TextTables{zhTable(), enTable()};
}

}  // namespace kx

/*
 * Answers text lookups from one process-wide state: the tables by locale code and the current
 * locale name. lookup() searches for the table anew on each call, so a changed locale takes effect
 * at the next lookup without any refresh here.
 */
#include "ui_kit/l10n/intl_lookup.h"

#include <QHash>
#include <optional>

#include "ui_kit/l10n/app_locale.h"

namespace kx::IntlLookup {

namespace {

struct State {
    // Stays unset until the first registration, which is what isCreated() reports.
    std::optional<QHash<QString, const MessageLookup*>> tables;
    QString current;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

bool isCreated() {
    return state().tables.has_value();
}

bool registerTable(const QString& code, const MessageLookup* table) {
    State& s = state();
    if (!s.tables) s.tables.emplace();
    // Without this check insert() would replace the table registered first.
    if (s.tables->contains(code)) return false;
    s.tables->insert(code, table);
    return true;
}

const MessageLookup* tableFor(const QString& localeName) {
    const State& s = state();
    if (!s.tables) return nullptr;
    // "en-us" is tried as "en-us", then "en_US", then "en".
    for (const QString& name :
         {localeName, LocaleNames::canonicalized(localeName), LocaleNames::languagePart(localeName)}) {
        if (name.isEmpty()) continue;
        if (const MessageLookup* table = s.tables->value(name)) return table;
    }
    return nullptr;
}

QString currentLocale() {
    return state().current;
}

void setCurrentLocale(const QString& localeName) {
    state().current = localeName;
}

QString lookup(const QString& key, const QString& defaultText, const QStringList& args) {
    const MessageLookup* table = tableFor(state().current);
    if (!table) return defaultText;
    const auto it = table->messages.constFind(key);
    if (it == table->messages.cend()) return defaultText;
    // A message using {1} needs two arguments; with one, the default is returned instead of a text
    // with a gap.
    if (it->argumentCount() > args.size()) return defaultText;
    return it->evaluate(args);
}

void resetForTesting() {
    state() = State{};
}

}  // namespace kx::IntlLookup

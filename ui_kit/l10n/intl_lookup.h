#pragma once

#include <QString>
#include <QStringList>

#include "ui_kit/l10n/message.h"

namespace kx {

// The one message lookup of the process, shared by every text class: a table per locale code
// (the first registration of a code serves everyone) and the current locale name.
namespace IntlLookup {

// Whether any text class has registered a locale yet.
bool isCreated();
// Stores the table under the code unless the code already has one; answers whether it stored.
// The table must outlive the process's lookups (the text classes pass their static tables).
bool registerTable(const QString& code, const MessageLookup* table);
// The table for a locale name: the name itself, then its canonical form, then its language part.
const MessageLookup* tableFor(const QString& localeName);

QString currentLocale();
void setCurrentLocale(const QString& localeName);

// The key's text in the current locale, or the default text when there is no table yet, the
// locale has none, the table lacks the key, or the message wants arguments that were not given.
QString lookup(const QString& key, const QString& defaultText, const QStringList& args = {});

// Forgets every table and the current locale; for tests, which each start a new "process".
void resetForTesting();

}  // namespace IntlLookup

}  // namespace kx

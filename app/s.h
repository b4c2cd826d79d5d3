#pragma once

#include <QString>

#include "ui_kit/l10n/localizations.h"
#include "ui_kit/l10n/message.h"

namespace kx {

// The application's own texts. After mergeIntl its two tables also hold every text of the module
// and of the kit's core, and they are registered before anyone else's, so every text class looks
// its keys up in them.
class S {
public:
    static QString appTitle();

    // Copies the module's and then the core's tables into the application's; once per process.
    static void mergeIntl();
    // Registers the application's table for the locale (the first of the name, its canonical form
    // and its language that has one) and makes the name the current message locale.
    static S load(const AppLocale& locale);
    // False, and nothing registered, when the application has no table for the name.
    static bool initializeMessages(const QString& localeName);
    static TextTables tables();
};

// The application's loader; installed ahead of the module's and the core's.
class SLocalizationDelegate : public LocalizationsDelegate {
public:
    void load(const AppLocale& locale) const override { S::load(locale); }
};

}  // namespace kx

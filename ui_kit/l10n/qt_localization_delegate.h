#pragma once

#include <QString>

#include "ui_kit/l10n/localizations.h"

namespace kx {

// Qt's own texts (the file dialog's labels, standard buttons) in the application's language,
// from the translation files that Qt's translation package puts into Qt's translations folder.
// Each load replaces the texts of the language before, so a language change switches them.
class QtLocalizationDelegate : public LocalizationsDelegate {
public:
    void load(const AppLocale& locale) const override;

    // The folder the files are read from: Qt's translations folder unless set.
    static QString& directory();
};

}  // namespace kx

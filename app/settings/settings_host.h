#pragma once

#include <QUrl>

#include "ui_kit/l10n/app_locale.h"

namespace kx {

// What the settings screen asks of the application around it.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    // Switches the whole application to the locale.
    virtual void updateLocale(const AppLocale& locale) = 0;
    // Opens the address in the default browser and answers whether it opened.
    virtual bool openUrl(const QUrl& url) = 0;
};

}  // namespace kx

#pragma once

#include <QUrl>
#include <functional>

#include "ui_kit/l10n/app_locale.h"

namespace kx::SettingsHooks {

// Switches the whole application to the locale; the root view installs it. Empty until then,
// and the language switch then only stores the choice.
std::function<void(const AppLocale&)>& updateLocale();

// Opens the address in the default browser and answers whether it opened.
std::function<bool(const QUrl&)>& openUrl();

}  // namespace kx::SettingsHooks

#pragma once

#include <functional>

#include "ui_kit/l10n/app_locale.h"

namespace kx {

// Where the settings screen reaches the root view to change the application's language.
class FactoryApp {
public:
    // The one instance, kept for the life of the process.
    static FactoryApp& myapp() {
        static FactoryApp* instance = new FactoryApp;
        return *instance;
    }

    // Installed by the root view; empty before it exists.
    std::function<void(const AppLocale& locale)> updateLocale;

private:
    FactoryApp() = default;
};

}  // namespace kx

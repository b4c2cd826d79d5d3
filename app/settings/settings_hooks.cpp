/*
 * Each hook is a function-local static, built on first call and returned by reference, so an
 * assignment replaces it for later callers.
 */
#include "app/settings/settings_hooks.h"

#include <QDesktopServices>

namespace kx::SettingsHooks {

std::function<void(const AppLocale&)>& updateLocale() {
    static std::function<void(const AppLocale&)> hook;
    return hook;
}

std::function<bool(const QUrl&)>& openUrl() {
    static std::function<bool(const QUrl&)> hook = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    return hook;
}

}  // namespace kx::SettingsHooks

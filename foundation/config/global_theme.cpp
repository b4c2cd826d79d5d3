/*
 * Resolves a widget's theme; without a theme scope, the configuration is itself looked up from the
 * same widget, so a configuration scope also decides the theme.
 */
#include "foundation/config/global_theme.h"

#include <QWidget>

#include "foundation/config/global_config.h"
#include "foundation/nav/context_ex.h"

namespace kx {

const GlobalTheme& GlobalTheme::of(const QWidget* context) {
    if (auto* scope = ContextEx::findAncestorAttached<GlobalThemeScope>(context)) return scope->theme();
    return GlobalConfig::of(context).globalTheme;
}

GlobalThemeScope::GlobalThemeScope(QWidget* owner, GlobalTheme theme)
    : QObject(owner), theme_(std::move(theme)) {}

}  // namespace kx

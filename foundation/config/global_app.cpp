/*
 * Registers a window as the global context with its configuration scope and overlay layer.
 */
#include "foundation/config/global_app.h"

#include "foundation/config/global_config.h"
#include "foundation/overlay/overlay_host.h"

namespace kx::GlobalApp {

void attach(QWidget* window) {
    if (!window) return;
    GlobalConfig::def().globalContext = window;
    if (!window->findChild<GlobalConfigScope*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Asks def() on each lookup, so a configuration installed later is still found.
        new GlobalConfigScope(window, [] { return &GlobalConfig::def(); });
    }
    OverlayHost::install(window);
}

}  // namespace kx::GlobalApp

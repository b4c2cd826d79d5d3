#include "app/app_startup.h"

#include <QUrl>

#include "app/s.h"
#include "app/update_notice.h"
#include "design/workspace/hot_key_manager.h"
#include "device/ui/find_device_info_tile.h"
#include "foundation/log/l.h"
#include "foundation/net/http.h"
#include "foundation/store/qvs_ex.h"
#include "ui_kit/debug/debug_page.h"

namespace kx::AppStartup {

void beforeRootView() {
    S::mergeIntl();
    initZopModule();
}

void initZopModule() {
    // A restart of the module starts without the hot keys of a design page that is gone.
    HotKeyManager::instance().unregisterAll();
    // Read at every request, so a changed setting applies from the next one on. Only an https
    // origin is used: the requests carry the device's identity.
    Http::getBaseUrl = []() -> std::optional<QString> {
        const QString address = qvsGet<QString>(QString::fromLatin1(kApiBaseUrlKey)).value_or(QString());
        const QUrl url(address);
        if (address.isEmpty() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
            return std::nullopt;
        return address;
    };
}

void installHooks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    DebugPage::installDebugLastInfoHook();
    FindDeviceInfoTile::deleteStoredKey = [](const QString& key) { qvsDelete(key); };
    UpdateNotice::install();
}

}  // namespace kx::AppStartup

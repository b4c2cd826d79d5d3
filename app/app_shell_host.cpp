#include "app/app_shell_host.h"

#include <QDesktopServices>

#include "app/factory_app.h"
#include "app/settings/settings.h"
#include "device/device_model.h"
#include "device/net/dov_http_model.h"
#include "foundation/viewmodel/view_model_factory.h"
#include "foundation/viewmodel/view_model_scope.h"
#include "project/product/kx_product.h"

namespace kx {

QWidget* AppShellHost::creationPage(const CreationRequest& request) {
    return makeCreationPage(design_.host(), request);
}

QWidget* AppShellHost::settingsPage(QWidget* context) {
    registerGlobalViewModel<DeviceModel>();
    registerGlobalViewModel<DovHttpModel>();
    return new Settings(getViewModel<DeviceModel>(context).get(), getViewModel<DovHttpModel>(context).get(),
                        *this);
}

bool AppShellHost::isCreationPreviewShown() {
    // The design layout puts its controller into the product each time it starts; before the
    // design page was ever shown there is none, and nothing previews.
    try {
        const auto controller = CreationMixin::tqProduct().layoutController();
        return controller && controller->getIsShowPreviewPanel() == 1;
    } catch (const std::exception&) {
        return false;
    }
}

QFuture<std::optional<FilePickerResult>> AppShellHost::pickAlbumFiles() {
    return pickFiles(FileType::any);
}

void AppShellHost::updateLocale(const AppLocale& locale) {
    // Empty until the root view exists; the language switch then only stores the choice.
    if (FactoryApp::myapp().updateLocale) FactoryApp::myapp().updateLocale(locale);
}

bool AppShellHost::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

}  // namespace kx

/*
 * Carries the design page's requests to the application's dialogs and materials page, and builds
 * the design page itself. The connect and size dialogs answer through callbacks, which complete a
 * promise whose future the caller holds; the materials page answers through the navigator's
 * future.
 */
#include "app/design_wiring.h"

#include <QCoreApplication>
#include <QPromise>
#include <memory>

#include "app/connect_device.h"
#include "app/local_materials_page.h"
#include "design/dialogs/input_object_size_dialog.h"
#include "design/dialogs/too_large_warn_dialog.h"
#include "design/editing/font_family_loader.h"
#include "design/workspace/kx_creation_page.h"
#include "foundation/nav/navigator.h"
#include "foundation/store/core_keys.h"
#include "foundation/store/qvs_ex.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

void putCurrentRoute(const QString& route) {
    qvsPut(QString::fromLatin1(CoreKeys::kCurrentRoute), route);
}

}  // namespace

QFuture<void> AppDesignHost::connectDevice(QWidget* context) {
    // QPromise can only be moved, while std::function needs a callable that can be copied, so the
    // callback shares the promise through a pointer.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> closed = promise->future();
    // The connected flag is dropped: the future tells only that the dialog has closed.
    ConnectDialog::show(context, [promise](bool) { promise->finish(); });
    return closed;
}

QFuture<std::optional<int>> AppDesignHost::inputObjectSize(QWidget* context) {
    auto promise = std::make_shared<QPromise<std::optional<int>>>();
    promise->start();
    QFuture<std::optional<int>> answered = promise->future();
    CanvasDelegate* canvas = &CreationMixin::tqProduct().canvasDelegate();
    InputObjectSizeDialog::show(
        context, canvas,
        [promise](int circumference) {
            // A QPromise destroyed unfinished cancels its future, so if the callback is discarded
            // unused, the waiter sees a cancelled future and not an empty optional.
            promise->addResult(std::optional<int>(circumference));
            promise->finish();
        },
        TQModule::confirm());
    return answered;
}

void AppDesignHost::askOversize(QWidget* context, std::function<void(std::optional<bool>)> answer) {
    TooLargeWarnDialog::show(context, [answer](bool scale) {
        // The optional passed on from here always holds the dialog's answer, true or false.
        if (answer) answer(scale);
    });
}

// The materials page is a page of the shell's navigator; the design page's basics bar waits for
// the material chosen there.
QFuture<std::optional<ChosenMaterial>> AppDesignHost::pushLocalMaterialsPage(QWidget* context) {
    Navigator* navigator = Navigator::of(context);
    // With no navigator the caller gets an empty choice at once, and the stored route stays as it
    // was.
    if (!navigator) return QtFuture::makeReadyFuture(std::optional<ChosenMaterial>());
    putCurrentRoute(QStringLiteral("materials"));
    // The asking page may go first; the application outlives the future.
    return navigator->push(new LocalMaterialsPage)
        .then(QCoreApplication::instance(), [](const QVariant& result) {
            // Back on the design page.
            putCurrentRoute(QStringLiteral("creation"));
            // A result of another type, or none, converts to a null pointer, which ends as an
            // empty choice. A material with a path but no type is passed on with type 0.
            const auto bean = result.value<MaterialsBeanPtr>();
            if (!bean || !bean->sourcePath) return std::optional<ChosenMaterial>();
            return std::optional<ChosenMaterial>(ChosenMaterial{bean->type.value_or(0), *bean->sourcePath});
        });
}

QWidget* makeCreationPage(const DesignHost& host, const CreationRequest& request) {
    std::optional<QStringList> paths;
    // An empty list is handed on as no paths at all, not as a list with nothing in it.
    if (!request.filePaths.isEmpty()) paths = request.filePaths;
    std::optional<CreationMaterial> material;
    if (request.material) material = CreationMaterial{request.material->type, request.material->sourcePath};
    // Fonts fetched in an earlier session draw in their own face from the first frame.
    FontFamilyLoader::instance().loadCachedFamilies();
    return new KXCreationPage(host, paths, material);
}

}  // namespace kx

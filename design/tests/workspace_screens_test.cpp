/*
 * Builds the whole design page in a real window once per language and saves two PNG pictures each
 * time: the canvas with two rectangles, then the same canvas with the preview panel open. Nothing
 * is asserted about the pictures, and the test skips when no folder is given. The host's basics
 * bar and property rows are filled with simple views before the first page is built. After that,
 * each change goes through the product, the layout controller or the status fixture, and a wait
 * lets the page catch up before the grab.
 */
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#include "design/tests/workspace_test_support.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "design/workspace/canvas_trigger_widgets.h"
#include "design/workspace/kx_creation_page.h"
#include "device/tests/tq_status_fixture.h"
#include "project/io/canvas_folder_project.h"
#include "project/native/tq_native_image_handle.h"
#include "test_support/wait_until.h"
#include "ui_kit/l10n/app_locale.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {
namespace {

// Renders the design page for a look by eye: set KX_SHOTS_DIR to the folder the pictures go to.
class WorkspaceScreens : public test::WorkspaceFixture {};

QWidget* placeholderRow(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #999; padding: 0 12px;"));
    return label;
}

TEST_F(WorkspaceScreens, DesignPageInBothLanguages) {
    const QString dir = qEnvironmentVariable("KX_SHOTS_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KX_SHOTS_DIR not set";
    QDir().mkpath(dir);
    KXCreationPage::nativeOpener() = []() -> std::unique_ptr<TqNativeImageHandle> {
        throw std::runtime_error("none");
    };
    // The layout widget puts its controller into the product before it asks for its panels, so the
    // triggers built here get the controller of the page under construction.
    host.basicsBarView = [this](KXProduct& product, QWidget* parent) {
        auto* bar = new QWidget(parent);
        auto* row = new QHBoxLayout(bar);
        row->addWidget(placeholderRow(QStringLiteral("basics bar"), bar));
        row->addStretch(1);
        auto controller = product.layoutControllerAs<CanvasDesignLayoutController>();
        row->addWidget(new CanvasEditTriggerWidget(controller, bar));
        row->addWidget(new CanvasLayerTriggerWidget(controller, bar));
        row->addWidget(new CanvasSettingTriggerWidget(product, host, bar));
        return bar;
    };
    host.propertyRowView = [](KXProduct&, PropertyRowKind kind, QWidget* parent) {
        return placeholderRow(QStringLiteral("property row %1").arg(int(kind)), parent);
    };
    for (const char* name : {"zh_CN", "en_US"}) {
        TQModule::load(AppLocale::parse(QString::fromUtf8(name)));
        // The product is shared by the whole process, so without this the rectangles of the zh_CN
        // pass would also stand in the en_US pictures.
        resetProduct();
        QDir(CanvasFolderProject::defaultProjectPath()).removeRecursively();
        test::TqStatusFixture::set(TqHelper::deviceName, QStringLiteral("Laser"));
        test::TqStatusFixture::set(TqHelper::temperature, 36);
        QWidget window;
        window.resize(1440, 900);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* page = new KXCreationPage(host, std::nullopt, std::nullopt, &window);
        column->addWidget(page);
        window.show();
        // Elements are added only after the page has registered its hot keys, which serves as the
        // sign that it has started up.
        waitUntil([&] { return page->registeredHotKeyCount() > 0; });
        elements().addElement(test::mmRect(10, 20, 30, 30, 1));
        elements().addElement(test::mmRect(50, 40, 20, 20, 0));
        // The condition never holds, so this simply waits. The time covers queued rebuilds and the
        // 300 ms slide of the property panel.
        waitUntil([] { return false; }, 600);
        window.grab().save(dir + QStringLiteral("/creation_%1.png").arg(QString::fromUtf8(name)));

        // The flag's signal only queues a rebuild; the panel appears during the wait below.
        page->designLayout()->controller()->setIsShowPreviewPanel(1);
        test::TqStatusFixture::set(TqHelper::deviceState, DeviceState::DEVICE_STATE_TEMP_HOLD);
        test::TqStatusFixture::set(TqHelper::rs485, true);
        waitUntil([] { return false; }, 600);
        test::TqStatusFixture::set(TqHelper::previewRange, PreviewRange::outsideWorkArea);
        waitUntil([] { return false; }, 200);
        window.grab().save(dir + QStringLiteral("/creation_preview_%1.png").arg(QString::fromUtf8(name)));
        page->designLayout()->controller()->setIsShowPreviewPanel(0);
        test::TqStatusFixture::reset();
    }
}

}  // namespace
}  // namespace kx

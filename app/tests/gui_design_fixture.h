#pragma once

#include <QFile>
#include <QMimeData>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <set>
#include <string>
#include <vector>

#include "app/app_startup.h"
#include "app/tests/design_flow_support.h"
#include "app/tests/shell_fixture.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/content/basics_add_buttons.h"
#include "design/content/canvas_design_basics_layout_widget.h"
#include "design/content/canvas_design_layer_widget.h"
#include "design/content/layer_pages.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/controls/canvas_number_input_widget.h"
#include "design/engrave/engrave_type.h"
#include "design/layers/engraveing_layer.h"
#include "design/layers/preview_layer.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "design/workspace/hot_key_manager.h"
#include "design/workspace/kx_creation_page.h"
#include "foundation/config/loading.h"
#include "foundation/overlay/loading_overlay_view.h"
#include "project/product/kx_product.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::test {

// The whole program with its design screens, driven through what the window shows.
class GuiDesignFixture : public ShellFixture {
protected:
    void SetUp() override {
        // Start-up's wiring, made once a process.
        AppStartup::installHooks();
        ShellFixture::SetUp();
        shellHost.designPages = true;
        resetProduct();
    }

    void TearDown() override {
        ShellFixture::TearDown();
        resetProduct();
        HotKeyManager::instance().unregisterAll();
    }

    static KXProduct& product() { return CreationMixin::tqProduct(); }
    static CanvasElementManager& elements() { return product().canvasDelegate().canvasElementManager(); }

    static void resetProduct() { resetDesignProduct(); }

    DialogPageRoute* topDialog() const {
        return dialogs()->hasOpenDialog() ? dialogs()->topRoute() : nullptr;
    }
    template <class T>
    T* topDialogPage() const {
        DialogPageRoute* route = topDialog();
        if (!route) return nullptr;
        if (auto* page = qobject_cast<T*>(route->page())) return page;
        return route->findChild<T*>();
    }

    static bool isPartOfLoadingOverlay(const QWidget* widget) {
        for (; widget; widget = widget->parentWidget())
            if (qobject_cast<const LoadingOverlayView*>(widget)) return true;
        return false;
    }

    // What the window shows at a point once the loading overlay has gone from it: a user waits
    // for a read or an import to end before clicking, which on a busy machine takes over the
    // second after which the overlay shows. Anything else over the point is the caller's to judge.
    QWidget* shownOnceLoaded(const QPoint& inWindow) {
        waitUntil([&] { return !isPartOfLoadingOverlay(app->childAt(inWindow)); });
        return app->childAt(inWindow);
    }

    // The reads and imports the design page started on opening are over, and the overlay they
    // showed, if any, has gone, as a user sees them end. The overlay's own end comes one event
    // after the import's last step, which the settle lets run.
    bool waitForLoadingToEnd() {
        settle();
        return waitUntil([] { return !KXCreationPage::isReadingStoredProject() && !loadingEntry(); });
    }

    // A tap on the canvas at a point of the scene, given to whatever the window shows there, so a
    // panel lying over the canvas takes it as it would take the user's.
    void tapScene(KXCreationPage* page, const QPointF& scene) {
        const QPoint view = product().canvasDelegate().canvasViewBox().toViewPoint(scene).toPoint();
        const QPoint inWindow = page->canvasWidget()->mapTo(app.get(), view);
        QWidget* target = shownOnceLoaded(inWindow);
        ASSERT_EQ(target, page->canvasWidget())
            << "covered by " << (target ? target->metaObject()->className() : "nothing");
        QTest::mouseClick(target, Qt::LeftButton, {}, view);
        settle();
    }

    // A click at the middle of a widget, received by whatever the window shows there, as the
    // user's would be (a composed button takes it in its inner part).
    void clickWhereShown(QWidget* widget) {
        const QPoint inWindow = widget->mapTo(app.get(), widget->rect().center());
        QWidget* target = shownOnceLoaded(inWindow);
        ASSERT_TRUE(target && (target == widget || widget->isAncestorOf(target)))
            << "covered by " << (target ? target->metaObject()->className() : "nothing");
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(app.get(), inWindow));
        settle();
    }

    // The frame preview opened from the page's preview action, tracing on the engraver.
    PreviewLayer* openPreview(KXCreationPage* page) {
        if (!page->previewButton()->isEnabled()) return nullptr;
        clickWhereShown(page->previewButton());
        PreviewLayer* preview = page->designLayout()->previewLayer();
        if (!waitUntil([&] { return preview->isVisible(); })) return nullptr;
        if (!waitUntil([&] { return sim->state() == "Preview"; })) return nullptr;
        settle();
        return preview;
    }

    // The selection's frame traced and left again: the engraving layer at its parameters.
    EngraveingLayer* openParameters(KXCreationPage* page) {
        PreviewLayer* preview = openPreview(page);
        if (!preview) return nullptr;
        if (!preview->nextButton()->isEnabled()) return nullptr;
        clickWhereShown(preview->nextButton());
        if (!waitUntil([&] { return topDialogPage<EngraveingLayer>() != nullptr; })) return nullptr;
        topDialog()->finishTransition();
        if (!waitUntil([&] { return sim->state() == "Idle"; })) return nullptr;
        settle();
        return topDialogPage<EngraveingLayer>();
    }

    void pressStart(EngraveingLayer* layer) {
        auto* start = layer->body()->findChild<QPushButton*>(QStringLiteral("engravePrimary"));
        ASSERT_TRUE(start);
        clickWhereShown(start);
    }

    // Start pressed; the job streams on the engraver and the page shows it running.
    void startAndWaitForRun(EngraveingLayer* layer) {
        ASSERT_NO_FATAL_FAILURE(pressStart(layer));
        ASSERT_TRUE(waitUntil([this] { return phase() == EngraveType::engraving; }));
        ASSERT_TRUE(waitUntil([&] { return sim->state() == "Run"; })) << sim->state();
        ASSERT_TRUE(waitUntil([] { return TqHelper::deviceState == DeviceState::DEVICE_STATE_ENGRAVE; }));
        settle();
    }

    // The running job held with the layer's pause button.
    void holdJob(EngraveingLayer* layer) {
        ASSERT_TRUE(waitUntil([&] { return shownChild(layer, TQModule::pause()) != nullptr; }));
        clickWhereShown(shownChild(layer, TQModule::pause()));
        ASSERT_TRUE(waitUntil([&] { return sim->state() == "User hold"; })) << sim->state();
        settle();
    }

    // The engraving layer's titled number field (power, speed); the layer builds its rows anew on
    // every change, so the one shown now.
    static CanvasNumberInputWidget* layerField(EngraveingLayer* layer, const QString& title) {
        for (auto* field : layer->body()->findChildren<CanvasNumberInputWidget*>(title))
            if (field->isVisible()) return field;
        return nullptr;
    }

    // A click into the engraving layer's titled field, its text cleared and the text typed, key by
    // key on the window.
    void typeIntoLayerField(EngraveingLayer* layer, const QString& title, const std::string& text) {
        CanvasNumberInputWidget* field = layerField(layer, title);
        ASSERT_TRUE(field) << "no field " << title.toStdString();
        clickWhereShown(field->editor());
        ASSERT_EQ(QApplication::focusWidget(), field->editor());
        QTest::keyClick(app->windowHandle(), Qt::Key_End);
        for (int i = 0; i < 6; ++i) QTest::keyClick(app->windowHandle(), Qt::Key_Backspace);
        for (const char c : text) QTest::keyClick(app->windowHandle(), c);
        settle();
        ASSERT_EQ(field->text(), QString::fromStdString(text));
    }

    // The layers rebuild their rows as the engraver reports; the one shown now.
    static QWidget* shownChild(QWidget* parent, const QString& name) {
        for (QWidget* child : parent->findChildren<QWidget*>(name))
            if (child->isVisible()) return child;
        return nullptr;
    }

    // A slow link, so a short job still streams for seconds while the user acts.
    static sim::SimOptions slowWire() {
        sim::SimOptions wire;
        wire.strictWire = true;
        wire.bytesPerSecond = 400;
        wire.latencyMs = 50;
        return wire;
    }

    // Connected over a slow link; the picture opened from the album and selected on the design
    // page. Null on failure.
    KXCreationPage* openSelectedPictureOnSlowLink(const QString& file) {
        connectThroughScreen(slowWire());
        return openSelectedPicture(file);
    }

    // The picture opened from the album and selected with a tap on the design page. Null on failure.
    KXCreationPage* openSelectedPicture(const QString& file) {
        shellHost.albumPicker = [file] { return picked(file); };
        click(home()->albumTile());
        if (!waitUntil([&] { return designPage() != nullptr; })) return nullptr;
        KXCreationPage* page = designPage();
        if (!waitUntil([&] { return elements().elements().size() == 1u; })) return nullptr;
        if (!waitForLoadingToEnd()) return nullptr;
        tapScene(page, elements().elements().front()->elementsBounds()->center());
        if (!waitUntil([&] { return elements().selectedElementCount() == 1; })) return nullptr;
        return page;
    }

    // A rectangle from the basics bar's shape row, added with real clicks.
    void addRectangle(KXCreationPage* page) {
        const size_t before = elements().elements().size();
        auto* addShape = page->designLayout()->basicsBar()->findChild<AddShapeWidget*>();
        ASSERT_TRUE(addShape);
        clickWhereShown(addShape->button());
        CanvasDesignPropertyLayoutWidget* rows = page->designLayout()->propertyLayout();
        auto rectangle = [&]() -> CanvasIconWidget* {
            for (CanvasIconWidget* button : rows->findChildren<CanvasIconWidget*>())
                if (button->toolTip() == TQModule::dataTypeRect() && button->isVisible()) return button;
            return nullptr;
        };
        ASSERT_TRUE(waitUntil(
            [&] { return rectangle() && rows->height() == CanvasDesignPropertyLayoutWidget::panelHeight; }));
        settle();
        clickWhereShown(rectangle());
        ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == before + 1; }));
    }

    // Drops a file from the file manager onto the canvas: on its drop target, the nearest widget
    // around it that takes drops.
    void dropOnCanvas(KXCreationPage* page, const QString& path) {
        QWidget* target = page->canvasWidget();
        while (target && !target->acceptDrops()) target = target->parentWidget();
        ASSERT_TRUE(target);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
    }

    // The layer panel's row of an element, as shown now (the list is built anew on every change).
    NormalLayerElementItem* rowOf(const ElementPtr& element) {
        auto* panel = designPage()->designLayout()->findChild<CanvasDesignLayerWidget*>();
        if (!panel) return nullptr;
        for (NormalLayerElementItem* row : panel->normalPage()->rows())
            if (row->element() == element && row->isVisible()) return row;
        return nullptr;
    }
    void tapRowButton(const ElementPtr& element,
                      CanvasIconWidget* (NormalLayerElementItem::*button)() const) {
        ASSERT_TRUE(waitUntil([&] { return rowOf(element) != nullptr; }));
        settle();
        clickWhereShown((rowOf(element)->*button)());
    }

    // The window's close button: the design page saves what changed and the program ends; the
    // product is left as a new process finds it.
    void endProgram() {
        app->windowHandle()->close();
        ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
        closeApp();
        resetProduct();
        exits.clear();
    }

    // The restore question once it has come in; null when it does not show.
    IosNormalDialog* waitForRestoreQuestion() {
        if (!waitUntil([&] { return topDialogPage<IosNormalDialog>() != nullptr; })) return nullptr;
        topDialog()->finishTransition();
        settle();
        auto* question = topDialogPage<IosNormalDialog>();
        EXPECT_EQ(question->texts().message.value_or(QString()).toStdString(),
                  TQModule::creationRestoreTip().toStdString());
        return question;
    }

    // Creation on the home page, and the restore question confirmed with a click.
    void restoreFromCreation() {
        click(home()->creationTile());
        IosNormalDialog* question = waitForRestoreQuestion();
        ASSERT_TRUE(question);
        clickWhereShown(question->confirmButton());
    }

    KXCreationPage* designPage() const {
        return navigator()->depth() == 2 ? qobject_cast<KXCreationPage*>(navigator()->topRoute()->page())
                                         : nullptr;
    }
};

// What a job file burns with: its highest power (S) and its feed rates (F). A drawing's strokes,
// and the black of its pictures, burn at their layer's whole power.
struct JobBurn {
    int highestPower = 0;
    std::set<int> feedRates;
};
inline JobBurn jobBurn(const QString& jobFile) {
    JobBurn burn;
    QFile file(jobFile);
    if (!file.open(QIODevice::ReadOnly)) return burn;
    static const QRegularExpression word(QStringLiteral("([SF])(\\d+)"));
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith('G')) continue;
        for (const QRegularExpressionMatch& m : word.globalMatch(QString::fromLatin1(line))) {
            const int value = m.captured(2).toInt();
            if (m.captured(1) == QLatin1String("S"))
                burn.highestPower = std::max(burn.highestPower, value);
            else
                burn.feedRates.insert(value);
        }
    }
    return burn;
}

// The lines the engraver received after its last reset ('\x18'), its link's own queries left out;
// none when it was never reset.
inline std::vector<std::string> linesAfterLastReset(const std::string& traffic) {
    const size_t reset = traffic.rfind('\x18');
    std::vector<std::string> lines;
    if (reset == std::string::npos) return lines;
    size_t from = reset + 1;
    while (from < traffic.size()) {
        size_t end = traffic.find('\n', from);
        if (end == std::string::npos) end = traffic.size();
        std::string line = traffic.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line != "@" && line != "##" && line != "#N" && line != "$A")
            lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

}  // namespace kx::test

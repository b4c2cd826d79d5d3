#include <QApplication>
#include <QMimeData>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>

#include "app/app_startup.h"
#include "app/design_wiring.h"
#include "app/exit_save_question.h"
#include "app/local_materials_page.h"
#include "app/tests/gui_design_fixture.h"
#include "app/tests/shell_fixture.h"
#include "canvas/core/canvas_axis_manager.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_listener.h"
#include "canvas/core/canvas_paint_manager.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/content/basics_add_buttons.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/engrave/engrave_phase_machine.h"
#include "design/engrave/engrave_session.h"
#include "design/engrave/engrave_type.h"
#include "design/layers/engrave_finished_layer.h"
#include "design/layers/engraveing_layer.h"
#include "design/layers/preview_layer.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "design/workspace/hot_key_manager.h"
#include "design/workspace/kx_creation_page.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/file_ex.h"
#include "project/element/kx_image_element.h"
#include "project/io/canvas_folder_project.h"
#include "project/product/kx_product.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::test {
namespace {

// The whole program with its real design screens, ended and started again the way a user does:
// the window's close request, the exit question, a new start on the same file folder.
class GuiLeaveSafely : public GuiDesignFixture {
protected:
    void SetUp() override {
        GuiDesignFixture::SetUp();
        resetSession();
    }

    void TearDown() override {
        GuiDesignFixture::TearDown();
        resetSession();
    }

    static CanvasDelegate& delegate() { return product().canvasDelegate(); }

    // The product outlives the window; after this it is as a new process finds it, with the idle
    // time and the canvas limits these roads change put back too.
    static void resetSession() {
        static const std::chrono::milliseconds idle = delegate().idleTimeout();
        delegate().setIdleTimeout(idle);
        auto& axis = delegate().canvasPaintManager().axisManager();
        axis.setLimitWidth(100);
        axis.setLimitHeight(100);
    }

    // The design page when it is the page shown on top.
    KXCreationPage* designPage() const {
        auto* page = navigator()->depth() == 2
                         ? qobject_cast<KXCreationPage*>(navigator()->topRoute()->page())
                         : nullptr;
        return page && page->isVisible() ? page : nullptr;
    }
    qsizetype designPagesAlive() const { return app->findChildren<KXCreationPage*>().size(); }

    // The message dialog on top, once it has come in.
    IosNormalDialog* waitForQuestion() {
        if (!waitUntil([&] { return topDialogPage<IosNormalDialog>() != nullptr; })) return nullptr;
        topDialog()->finishTransition();
        settle();
        return topDialogPage<IosNormalDialog>();
    }

    // The window manager's close button.
    void closeWindow() { app->windowHandle()->close(); }

    // A picture from the album, selected, traced and started: the engraving layer of the running job.
    EngraveingLayer* startJob() {
        const QString file = QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png");
        shellHost.albumPicker = [file] { return picked(file); };
        click(home()->albumTile());
        if (!waitUntil([&] { return designPage() != nullptr; })) return nullptr;
        KXCreationPage* page = designPage();
        if (!waitUntil([&] { return elements().elements().size() == 1u; })) return nullptr;
        const QPointF scene = elements().elements().front()->elementsBounds()->center();
        const QPoint view = delegate().canvasViewBox().toViewPoint(scene).toPoint();
        QTest::mouseClick(page->canvasWidget(), Qt::LeftButton, {}, view);
        if (!waitUntil([&] { return elements().selectedElementCount() == 1; })) return nullptr;
        PreviewLayer* preview = openPreview(page);
        if (!preview || !preview->nextButton()->isEnabled()) return nullptr;
        clickWhereShown(preview->nextButton());
        if (!waitUntil([&] { return topDialogPage<EngraveingLayer>() != nullptr; })) return nullptr;
        topDialog()->finishTransition();
        settle();
        auto* layer = topDialogPage<EngraveingLayer>();
        auto* start = layer->body()->findChild<QPushButton*>(QStringLiteral("engravePrimary"));
        if (!start) return nullptr;
        clickWhereShown(start);
        return layer;
    }

    std::vector<std::string> linesAfterLastReset() const { return test::linesAfterLastReset(sim->traffic()); }
};

struct QuitCase {
    const char* name;
    const char* locale;
    // Held with the pause button before the program is left.
    bool hold;
    // Through the home page's exit question; else the window's close request over the job.
    bool fromHome;
};

class GuiQuitDuringJob : public GuiLeaveSafely, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(GuiQuitDuringJob, TheEngraverIsStoppedAndResetBeforeTheProgramEnds) {
    platformLocale = QLocale(QString::fromLatin1(GetParam().locale));
    startApp();
    // A slow link, so the job still streams for seconds when the program is left.
    connectThroughScreen(slowWire());
    EngraveingLayer* layer = startJob();
    ASSERT_TRUE(layer);
    ASSERT_TRUE(waitUntil([this] { return phase() == EngraveType::engraving; }));
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Run"; })) << sim->state();
    settle();
    if (GetParam().hold) {
        ASSERT_NO_FATAL_FAILURE(holdJob(layer));
    }
    const int resetsBefore = sim->resets();

    if (GetParam().fromHome) {
        // The layer's exit leaves a held job to the engraver; the page's back arrow leads home.
        ASSERT_TRUE(waitUntil([&] { return shownChild(layer, QStringLiteral("engraveBack")) != nullptr; }));
        clickWhereShown(shownChild(layer, QStringLiteral("engraveBack")));
        ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog() && !dialogs()->isVisible(); }));
        ASSERT_TRUE(designPage());
        clickWhereShown(designPage()->backButton());
        ASSERT_TRUE(waitUntil([&] { return home()->isVisible() && route() == QLatin1String("home"); }));
        EXPECT_EQ(sim->resets(), resetsBefore) << "the job still runs on the engraver";
        pressBack();
    } else {
        closeWindow();
    }
    IosNormalDialog* question = waitForQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->texts().message.value_or(QString()).toStdString(),
              TQModule::exitappDuringJob().toStdString());
    keep(app.get(),
         QStringLiteral("quit_question_%1_%2")
             .arg(QString::fromLatin1(GetParam().name), QString::fromLatin1(GetParam().locale).left(2)));
    EXPECT_TRUE(exits.isEmpty()) << "asked first";

    clickWhereShown(question->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_FALSE(deviceModel()->isSending);
    // The reset was written before the end; the engraver takes it, stops and reports idle.
    ASSERT_TRUE(waitUntil([&] { return sim->resets() == resetsBefore + 1; })) << sim->resets();
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Idle"; })) << sim->state();
    const auto after = linesAfterLastReset();
    EXPECT_TRUE(after.empty()) << after.size() << " lines after the reset, first " << after.front();
}

INSTANTIATE_TEST_SUITE_P(Roads, GuiQuitDuringJob,
                         ::testing::Values(QuitCase{"closeWhileSending", "en_US", false, false},
                                           QuitCase{"homeWhileHolding", "zh_CN", true, true}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return info.param.name; });

// The window closed during a job asks first; the job ends while the question waits. The finished
// panel opens under the question, whose confirm now finds no job to stop: the program ends
// without a stop to the engraver.
TEST_F(GuiLeaveSafely, AJobEndingUnderTheExitQuestionLeavesItOnTopAndUnstopped) {
    startApp();
    connectThroughScreen(slowWire());
    EngraveingLayer* layer = startJob();
    ASSERT_TRUE(layer);
    ASSERT_TRUE(waitUntil([this] { return phase() == EngraveType::engraving; }));
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Run"; })) << sim->state();
    settle();
    const int resetsBefore = sim->resets();

    closeWindow();
    IosNormalDialog* question = waitForQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->texts().message.value_or(QString()).toStdString(),
              TQModule::exitappDuringJob().toStdString());
    const QPointer<IosNormalDialog> asked(question);

    EngraveFinishedLayer* finished = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            finished = app->findChild<EngraveFinishedLayer*>();
            return finished != nullptr;
        },
        60000))
        << int(phase());
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Idle" && !deviceModel()->isSending; }))
        << sim->state();
    for (DialogPageRoute* route : app->findChildren<DialogPageRoute*>()) route->finishTransition();
    settle();
    keep(app.get(), QStringLiteral("job_ended_under_exit_question"));
    ASSERT_TRUE(asked) << "the question went with the job";
    EXPECT_EQ(topDialogPage<IosNormalDialog>(), asked.data());
    EXPECT_TRUE(exits.isEmpty());
    const size_t trafficBefore = sim->traffic().size();

    clickWhereShown(asked->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList<int>{0});
    settle();
    EXPECT_EQ(sim->resets(), resetsBefore);
    EXPECT_EQ(sim->traffic().find('\x18', trafficBefore), std::string::npos);
}

struct EditCase {
    const char* name;
    // A picture dropped while the frame preview shows, and the idle event passed over it.
    bool duringPreview;
    // The preview's own save of it fails (the disk refuses the picture), so only a later save, the
    // exit save at last, can keep it.
    bool previewSaveFails;
};

class GuiCloseAfterEdit : public GuiLeaveSafely, public ::testing::WithParamInterface<EditCase> {
protected:
    void TearDown() override {
        product().canvasProject().beforePictureWrite = nullptr;
        GuiLeaveSafely::TearDown();
    }
};

TEST_P(GuiCloseAfterEdit, TheEditIsThereAfterARestartAndRestore) {
    startApp();
    if (GetParam().duringPreview) connectThroughScreen();
    click(home()->creationTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    KXCreationPage* page = designPage();
    settle();
    addRectangle(page);
    size_t expected = 1;
    if (GetParam().duringPreview) {
        int idles = 0;
        auto idleSeen = std::make_shared<CanvasListener>();
        idleSeen->onCanvasIdle = [&idles](CanvasDelegate*, std::chrono::milliseconds) { ++idles; };
        delegate().addCanvasListener(idleSeen);
        delegate().setIdleTimeout(std::chrono::milliseconds(300));
        ASSERT_TRUE(openPreview(page));
        ASSERT_TRUE(waitForFuture(product().canvasProject().whenSaved()));
        std::atomic<int> refused = 0;
        if (GetParam().previewSaveFails) {
            product().canvasProject().beforePictureWrite = [&refused](const QString&) {
                ++refused;
                return false;
            };
        }
        dropOnCanvas(page, QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png"));
        expected = 2;
        ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == expected; }));
        // The idle event comes a while after the picture's arrival refreshed the canvas.
        const int idlesBefore = idles;
        ASSERT_TRUE(waitUntil([&] { return idles > idlesBefore; }));
        if (GetParam().previewSaveFails) {
            ASSERT_TRUE(waitUntil([&] { return refused > 0; })) << "the preview did not save the picture";
            ASSERT_TRUE(waitForFuture(product().canvasProject().whenSaved()));
            product().canvasProject().beforePictureWrite = nullptr;
        }
        settle();
        EXPECT_TRUE(page->designLayout()->previewLayer()->isVisible());
        delegate().removeCanvasListener(idleSeen);
    }
    closeWindow();
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList<int>{0});

    closeApp();
    resetProduct();
    startApp();
    click(home()->creationTile());
    IosNormalDialog* restore = waitForQuestion();
    ASSERT_TRUE(restore);
    EXPECT_EQ(restore->texts().message.value_or(QString()).toStdString(),
              TQModule::creationRestoreTip().toStdString());
    clickWhereShown(restore->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == expected; }))
        << elements().elements().size();
    if (GetParam().duringPreview) {
        bool pictureBack = false;
        for (const ElementPtr& element : elements().allSingleElements()) {
            auto* image = dynamic_cast<KXImageElement*>(element.get());
            if (image && !image->originalImage.isNull()) pictureBack = true;
        }
        EXPECT_TRUE(pictureBack);
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, GuiCloseAfterEdit,
                         ::testing::Values(EditCase{"shape", false, false},
                                           EditCase{"pictureDuringPreview", true, false},
                                           EditCase{"pictureUnsavedByThePreview", true, true}),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

struct FailedSaveCase {
    const char* name;
    // Runs before each picture write of the exit save.
    std::function<bool(const QString&)> pictureWrite;
    // Every file is written but the disk fails to store it: its sync answers an I/O error.
    bool syncFails = false;
};

void PrintTo(const FailedSaveCase& c, std::ostream* out) {
    *out << c.name;
}

class GuiCloseWithFailedSave : public GuiLeaveSafely, public ::testing::WithParamInterface<FailedSaveCase> {
protected:
    void TearDown() override {
        waitForFuture(product().canvasProject().whenSaved());
        FileEx::beforeSync() = nullptr;
        product().canvasProject().beforePictureWrite = nullptr;
        GuiLeaveSafely::TearDown();
    }
};

// The exit save fails: the close asks what to do, and leaving without saving ends the program with
// nothing stored.
TEST_P(GuiCloseWithFailedSave, TheWindowClosesAndTheStoredDesignStaysAsItWas) {
    startApp();
    const QString file = QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png");
    shellHost.albumPicker = [file] { return picked(file); };
    click(home()->albumTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 1u; }));
    settle();
    ASSERT_TRUE(delegate().isElementListChanged);
    int writes = 0;
    product().canvasProject().beforePictureWrite = [&writes,
                                                    fail = GetParam().pictureWrite](const QString& path) {
        ++writes;
        return fail(path);
    };
    if (GetParam().syncFails) FileEx::beforeSync() = [](const QString&) { return false; };

    closeWindow();
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<ExitSaveQuestion>() != nullptr; }))
        << "the close asked nothing";
    topDialog()->finishTransition();
    settle();
    EXPECT_TRUE(exits.isEmpty());
    clickWhereShown(topDialogPage<ExitSaveQuestion>()->leaveButton());
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); })) << "leaving without saving did nothing";
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_GT(writes, 0) << "the exit save never reached its pictures";
    const QDir stored(CanvasFolderProject::defaultProjectPath());
    EXPECT_FALSE(stored.exists(QString::fromLatin1(CanvasFolderProject::kProjectFile)));
    EXPECT_TRUE(stored.entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty() &&
                QDir(stored.filePath(QString::fromLatin1(CanvasFolderProject::kResFolder)))
                    .entryList(QDir::Files)
                    .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GuiCloseWithFailedSave,
    ::testing::Values(FailedSaveCase{"noResult", [](const QString&) { return false; }},
                      FailedSaveCase{"exception",
                                     [](const QString&) -> bool { throw std::runtime_error("disk gone"); }},
                      FailedSaveCase{"syncFails", [](const QString&) { return true; }, true}),
    [](const ::testing::TestParamInfo<FailedSaveCase>& info) { return info.param.name; });

// Fresh start, material, pick, confirm: the design page with the material, shown and on top, and
// only one of them, whose panels are the ones shown.
TEST_F(GuiLeaveSafely, EachMaterialPickOpensOneDesignPageOnTop) {
    startApp();
    connectThroughScreen();
    for (int pick = 1; pick <= 2; ++pick) {
        SCOPED_TRACE(pick);
        if (pick == 2) {
            clickWhereShown(designPage()->backButton());
            ASSERT_TRUE(waitUntil([&] { return navigator()->depth() == 1 && home()->isVisible(); }));
        }
        click(home()->materialTile());
        LocalMaterialsPage* materials = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            materials = qobject_cast<LocalMaterialsPage*>(navigator()->topRoute()->page());
            return materials && materials->tileOf(11) && materials->confirmButton();
        }));
        settle();
        click(materials->tileOf(11)->parentWidget());
        ASSERT_TRUE(waitUntil([&] { return materials->confirmButton()->isEnabled(); }));
        click(materials->confirmButton());
        ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return designPagesAlive() == 1; })) << designPagesAlive();
        EXPECT_FALSE(home()->isVisible());
        EXPECT_EQ(route(), QStringLiteral("creation"));
        ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == size_t(pick); }));
        settle();
    }
    KXCreationPage* page = designPage();
    ASSERT_TRUE(page);
    // The frame preview's exit closes the shown panel, connected and after the cable is pulled.
    for (const bool unplug : {false, true}) {
        SCOPED_TRACE(unplug);
        PreviewLayer* preview = openPreview(page);
        ASSERT_TRUE(preview);
        if (unplug) {
            sim->unplug();
            ASSERT_TRUE(waitUntil([&] { return !deviceModel()->isConnected(); }));
            settle();
        }
        clickWhereShown(preview->exitButton());
        EXPECT_TRUE(waitUntil([&] { return !preview->isVisible(); }));
        EXPECT_EQ(page->designLayout()->controller()->getIsShowPreviewPanel(), 0);
        if (!unplug) {
            EXPECT_TRUE(waitUntil([&] { return sim->state() == "Idle"; })) << sim->state();
        }
    }
    // With the panel closed, back leaves the page.
    clickWhereShown(page->backButton());
    EXPECT_TRUE(waitUntil([&] { return navigator()->depth() == 1 && home()->isVisible(); }));
}

TEST_F(GuiLeaveSafely, AConnectedSmallEngraverLimitsTheCanvasFromTheFirstEntry) {
    startApp();
    sim::SimOptions small;
    small.name = "LaserM12-KX0001";
    connectThroughScreen(small);
    ASSERT_TRUE(waitUntil(
        [] { return TqHelper::deviceName && TqHelper::deviceName->contains(QLatin1String("LaserM12")); }));
    click(home()->creationTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    const auto& axis = delegate().canvasPaintManager().axisManager();
    EXPECT_DOUBLE_EQ(axis.limitWidth(), UnitNumEx::toDpFromMm(80));
    EXPECT_DOUBLE_EQ(axis.limitHeight(), UnitNumEx::toDpFromMm(80));
}

}  // namespace
}  // namespace kx::test

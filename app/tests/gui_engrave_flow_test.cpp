#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <atomic>
#include <memory>

#include "app/tests/gui_design_fixture.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/element/element_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/content/add_text_dialog.h"
#include "design/content/basics_add_buttons.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/controls/canvas_number_input_widget.h"
#include "design/engrave/engrave_phase_machine.h"
#include "design/engrave/engrave_session.h"
#include "design/engrave/engrave_type.h"
#include "design/engrave/job_gcode_assembler.h"
#include "design/layers/engrave_finished_layer.h"
#include "design/layers/engraveing_layer.h"
#include "design/layers/preview_layer.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "design/workspace/hot_key_manager.h"
#include "design/workspace/kx_creation_page.h"
#include "device/tq_helper.h"
#include "foundation/store/qvs_box.h"
#include "project/element/kx_image_element.h"
#include "project/io/canvas_folder_project.h"
#include "project/product/kx_product.h"
#include "project/product/tq_canvas_keys.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::test {
namespace {

struct FlowCase {
    const char* name;
    const char* fixture;
    const char* locale;
    bool raster;
};

// A user's whole way from the home page to an engraved job on the simulated engraver: connect,
// open a file from the album, select it on the canvas, trace its frame, set the laser and start.
class GuiEngraveFlow : public GuiDesignFixture, public ::testing::WithParamInterface<FlowCase> {
protected:
    void SetUp() override {
        platformLocale = QLocale(QString::fromLatin1(GetParam().locale));
        GuiDesignFixture::SetUp();
    }

    QString shot(const char* step) const {
        return QStringLiteral("%1_%2_%3")
            .arg(QString::fromLatin1(GetParam().name), QString::fromLatin1(step),
                 QString::fromLatin1(GetParam().locale).left(2));
    }

    // The job file as written, checked: whole, ending as a job ends, and received by the engraver
    // line for line from `linesBefore` on. Answers its lines.
    QStringList expectJobStreamed(const QString& jobFile, size_t linesBefore) const {
        QFile written(jobFile);
        EXPECT_TRUE(written.open(QIODevice::ReadOnly)) << jobFile.toStdString();
        const QStringList fileLines = QString::fromUtf8(written.readAll()).split('\n');
        EXPECT_GT(fileLines.size(), 10);
        EXPECT_EQ(fileLines.mid(std::max<qsizetype>(0, fileLines.size() - 3)), QStringList({"M2", "M6", ""}));
        std::vector<std::string> expected;
        for (const QString& line : fileLines) expected.push_back(line.toStdString());
        EXPECT_EQ(jobLinesSeen(linesBefore), expected);
        return fileLines;
    }

    // A button of the layer's choice rows (a laser layer, a resolution) by its text, as shown now.
    static QPushButton* segment(EngraveingLayer* layer, const QString& text) {
        for (QPushButton* button : layer->body()->findChildren<QPushButton*>())
            if (button->isVisible() && button->isCheckable() && button->text() == text) return button;
        return nullptr;
    }

    // Job lines as the engraver received them, the link's own queries and the frame preview left out.
    std::vector<std::string> jobLinesSeen(size_t from) const {
        const auto all = sim->lines();
        std::vector<std::string> out;
        for (size_t i = from; i < all.size(); ++i) {
            const std::string& line = all[i];
            if (line == "##" || line == "#N" || line == "@" || line == "$A") continue;
            if (line.rfind("M10001", 0) == 0 || line.rfind("M10002", 0) == 0) continue;
            out.push_back(line);
        }
        return out;
    }
};

TEST_P(GuiEngraveFlow, AFileFromTheAlbumIsEngravedThroughTheScreens) {
    const QString shots = qEnvironmentVariable("KX_SCREENSHOT_DIR");
    startApp();
    keep(app.get(), shot("1_home"));

    // The device card's label opens the connect screen, which lists the engraver's port.
    startSim();
    ConnectDevice* connect = openConnect();
    ASSERT_TRUE(connect);
    ASSERT_TRUE(waitForTile(connect));
    settle();
    keep(app.get(), shot("2_connect"));
    ASSERT_NO_FATAL_FAILURE(pressListedDevice(connect));
    ASSERT_TRUE(waitUntil([&] { return deviceModel()->isConnected(); }));
    closeConnect(connect);
    keep(app.get(), shot("3_connected"));

    // The album entry with a picked file opens the design page with the file on the canvas.
    const QString file = QStringLiteral(KX_TEST_DATA_DIR "/") + QString::fromLatin1(GetParam().fixture);
    shellHost.albumPicker = [file] { return picked(file); };
    click(home()->albumTile());
    ASSERT_TRUE(waitUntil([&] { return navigator()->depth() == 2; }));
    auto* page = qobject_cast<KXCreationPage*>(navigator()->topRoute()->page());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 1u; }));
    const ElementPtr element = elements().elements().front();
    EXPECT_EQ(std::dynamic_pointer_cast<KXImageElement>(element) != nullptr, GetParam().raster);
    // The native library beside the program converts pictures; without it no job is written.
    ASSERT_TRUE(product().nativeApi);
    EXPECT_EQ(&product().deviceModel(), deviceModel());

    // A tap beside the element clears the selection, a tap on it selects it.
    const QRectF bounds = *element->elementsBounds();
    tapScene(page, bounds.bottomRight() + QPointF(bounds.width(), bounds.height()));
    ASSERT_TRUE(waitUntil([&] { return !elements().isSelectedElement(); }));
    tapScene(page, bounds.center());
    ASSERT_TRUE(waitUntil([&] { return elements().selectedElementCount() == 1; }));
    // The selection's rows show whole in the property panel.
    CanvasDesignPropertyLayoutWidget* rows = page->designLayout()->propertyLayout();
    auto* scroll = rows->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // Once the panel has grown to its full height.
    ASSERT_TRUE(waitUntil([&] {
        return !rows->shownKinds().empty() && scroll->widget() &&
               rows->height() == CanvasDesignPropertyLayoutWidget::panelHeight;
    }));
    settle();
    const QWidget* viewport = scroll->viewport();
    for (const QLabel* text : scroll->widget()->findChildren<QLabel*>()) {
        if (!text->isVisible() || text->text().isEmpty()) continue;
        const QRect at(text->mapTo(viewport, QPoint(0, 0)), text->size());
        EXPECT_LE(at.bottom(), viewport->rect().bottom()) << "cut off: " << text->text().toStdString();
    }
    if (!GetParam().raster) {
        // The drawing comes in as one group; ungrouped from its row, its strokes go to the line layer.
        CanvasIconWidget* ungroup = nullptr;
        for (CanvasIconWidget* button : rows->findChildren<CanvasIconWidget*>())
            if (button->toolTip() == TQModule::ungroup()) ungroup = button;
        ASSERT_TRUE(ungroup);
        clickWhereShown(ungroup);
        ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 2u; }));
        settle();
        // The row rebuilt under the click; the keys must still reach the canvas, not a field of the row.
        EXPECT_FALSE(qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            << QApplication::focusWidget()->metaObject()->className();
        QTest::keyClick(app->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return elements().selectedElementCount() == 2; }));
        settle();
    }
    keep(app.get(), shot("4_design"));

    // The preview action opens the frame preview; the engraver traces the selection's frame.
    ASSERT_TRUE(page->previewButton()->isEnabled());
    clickWhereShown(page->previewButton());
    PreviewLayer* preview = page->designLayout()->previewLayer();
    ASSERT_TRUE(waitUntil([&] { return preview->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Preview"; })) << sim->state();
    settle();
    keep(app.get(), shot("5_preview"));
    ASSERT_TRUE(preview->nextButton()->isEnabled());

    // Next leaves the preview and opens the engraving layer at its parameters.
    clickWhereShown(preview->nextButton());
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<EngraveingLayer>() != nullptr; }));
    topDialog()->finishTransition();
    auto* layer = topDialogPage<EngraveingLayer>();
    EXPECT_EQ(phase(), EngraveType::parameters);
    EXPECT_EQ(page->designLayout()->controller()->getIsShowPreviewPanel(), 0);
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Idle"; })) << sim->state();
    settle();
    keep(app.get(), shot("6_parameters"));

    const size_t linesBeforeJob = sim->lines().size();
    const std::uint64_t acknowledgedBeforeJob = sim->jobLinesAcknowledged();
    QList<EngraveType> phases;
    const QString jobFile = layer->machine().jobFilePath();
    QObject::connect(&layer->machine(), &EngravePhaseMachine::phaseChanged, [&](EngraveType type) {
        phases << type;
        if (type != EngraveType::engraving || shots.isEmpty()) return;
        // After the layer's own refresh, which is queued the same way.
        QMetaObject::invokeMethod(
            app.get(), [this] { keep(app.get(), shot("7_engraving")); }, Qt::QueuedConnection);
    });
    auto* start = layer->body()->findChild<QPushButton*>(QStringLiteral("engravePrimary"));
    ASSERT_TRUE(start);
    clickWhereShown(start);

    ASSERT_TRUE(waitUntil([&] { return topDialogPage<EngraveFinishedLayer>() != nullptr; }, 60000))
        << int(phase()) << " phases " << phases.size();
    topDialog()->finishTransition();
    settle();
    // The engraving layer's way out is still drawn over the page for a moment; the picture is for
    // a person, so it waits for it, and nothing below depends on it.
    if (!shots.isEmpty()) QTest::qWait(500);
    keep(app.get(), shot("8_finished"));
    EXPECT_EQ(phases,
              (QList<EngraveType>{EngraveType::generating, EngraveType::sending, EngraveType::engraving,
                                  EngraveType::finished, EngraveType::exited}));
    EXPECT_EQ(dialogs()->openDialogCount(), 1);

    // Every line of the job file reached the engraver in order and was acknowledged.
    const QStringList fileLines = expectJobStreamed(jobFile, linesBeforeJob);
    // Strokes are traced as lines at the layer's power and speed (100 % and 400 mm/s).
    const bool traced = std::any_of(fileLines.begin(), fileLines.end(), [](const QString& line) {
        return line.startsWith(QLatin1String("G1X")) && line.endsWith(QLatin1String("S1000F24000"));
    });
    EXPECT_EQ(traced, !GetParam().raster);
    EXPECT_EQ(sim->jobLinesAcknowledged() - acknowledgedBeforeJob, size_t(fileLines.size()));
    // The engraver is idle again, so the page no longer glows and a new preview is a preview.
    ASSERT_TRUE(waitUntil([] { return TqHelper::deviceState == DeviceState::DEVICE_STATE_IDLE; }));
    EXPECT_EQ(sim->state(), "Idle");

    // The finished layer's button starts the same selection again at its parameters.
    auto* finished = topDialogPage<EngraveFinishedLayer>();
    EXPECT_GT(finished->selectionWidth(), 0);
    auto* again = finished->findChild<QPushButton*>(QStringLiteral("engravePrimary"));
    ASSERT_TRUE(again);
    clickWhereShown(again);
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<EngraveingLayer>() != nullptr; }));
    EXPECT_EQ(phase(), EngraveType::parameters);
}

constexpr FlowCase kFlows[] = {
    {"raster", "flow_badge.png", "zh_CN", true},
    {"raster", "flow_badge.png", "en_US", true},
    {"vector", "flow_frame.svg", "zh_CN", false},
    {"vector", "flow_frame.svg", "en_US", false},
};

INSTANTIATE_TEST_SUITE_P(Elements, GuiEngraveFlow, ::testing::ValuesIn(kFlows),
                         [](const ::testing::TestParamInfo<FlowCase>& info) {
                             return std::string(info.param.name) + "_" +
                                    std::string(info.param.locale).substr(0, 2);
                         });

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// What a user puts on an empty page by hand: a text and a shape from the basics bar and a drawing
// dropped from the file manager, engraved together.
class GuiContentFlow : public GuiEngraveFlow {};

TEST_P(GuiContentFlow, TextShapeAndDroppedDrawingAreEngravedTogether) {
    startApp();
    connectThroughScreen();
    click(home()->creationTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    KXCreationPage* page = designPage();
    EXPECT_TRUE(elements().elements().empty());
    settle();
    QWidget* basics = page->designLayout()->basicsBar();

    auto* addText = basics->findChild<AddTextWidget*>();
    ASSERT_TRUE(addText);
    clickWhereShown(addText->button());
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<AddTextDialog>() != nullptr; }));
    topDialog()->finishTransition();
    settle();
    auto* textDialog = topDialogPage<AddTextDialog>();
    QTest::keyClicks(textDialog->editor(), QStringLiteral("Kx"));
    EXPECT_EQ(textDialog->text(), QStringLiteral("Kx"));
    clickWhereShown(textDialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 1u; }));
    ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog() && !dialogs()->isVisible(); }));

    addRectangle(page);
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 2u; }));

    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("dropped.svg"));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20mm" height="20mm" viewBox="0 0 20 20">)"
               R"(<path d="M2 2 L18 2 L10 18 Z" fill="none" stroke="#000"/></svg>)");
    file.close();
    dropOnCanvas(page, svg);
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 3u; }));
    settle();

    QTest::keyClick(app->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return elements().selectedElementCount() == 3; }))
        << "focus on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    settle();
    keep(app.get(), shot("1_design"));

    EngraveingLayer* layer = openParameters(page);
    ASSERT_TRUE(layer);
    const size_t linesBeforeJob = sim->lines().size();
    const std::uint64_t acknowledgedBeforeJob = sim->jobLinesAcknowledged();
    const QString jobFile = layer->machine().jobFilePath();
    pressStart(layer);
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<EngraveFinishedLayer>() != nullptr; }, 60000))
        << int(phase());

    const QStringList fileLines = expectJobStreamed(jobFile, linesBeforeJob);
    EXPECT_EQ(sim->jobLinesAcknowledged() - acknowledgedBeforeJob, size_t(fileLines.size()));
    ASSERT_TRUE(waitUntil([] { return TqHelper::deviceState == DeviceState::DEVICE_STATE_IDLE; }));
    EXPECT_EQ(sim->state(), "Idle");
}

// A user holds a running job and then gives it up: the engraver holds, is reset, and hears no
// more of the job.
class GuiPauseFlow : public GuiEngraveFlow {};

TEST_P(GuiPauseFlow, PauseHoldsTheEngraverAndStopEndsTheJob) {
    startApp();
    KXCreationPage* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(page = openSelectedPictureOnSlowLink(QStringLiteral(KX_TEST_DATA_DIR "/") +
                                                                 QString::fromLatin1(GetParam().fixture)));
    ASSERT_TRUE(page);

    EngraveingLayer* layer = openParameters(page);
    ASSERT_TRUE(layer);
    QList<EngraveType> phases;
    QObject::connect(&layer->machine(), &EngravePhaseMachine::phaseChanged,
                     [&](EngraveType type) { phases << type; });
    const QString jobFile = layer->machine().jobFilePath();
    const int resetsBefore = sim->resets();
    pressStart(layer);
    ASSERT_TRUE(waitUntil([this] { return phase() == EngraveType::engraving; }));
    settle();
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Run"; })) << sim->state();

    QWidget* pause = layer->findChild<QWidget*>(TQModule::pause());
    ASSERT_TRUE(pause);
    clickWhereShown(pause);
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "User hold"; })) << sim->state();
    EXPECT_EQ(phase(), EngraveType::paused);
    settle();
    keep(app.get(), shot("1_paused"));

    QWidget* stop = layer->findChild<QWidget*>(TQModule::stop());
    ASSERT_TRUE(stop);
    clickWhereShown(stop);
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<EngraveFinishedLayer>() != nullptr; })) << int(phase());
    EXPECT_EQ(phases,
              (QList<EngraveType>{EngraveType::generating, EngraveType::sending, EngraveType::engraving,
                                  EngraveType::paused, EngraveType::finished, EngraveType::exited}));
    EXPECT_EQ(sim->resets(), resetsBefore + 1);
    EXPECT_EQ(sim->state(), "Idle");
    EXPECT_EQ(TqHelper::deviceState, DeviceState::DEVICE_STATE_IDLE);

    // The job was cut short, and after the reset only the link's own queries reached the engraver.
    QFile written(jobFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const auto jobLines = QString::fromUtf8(written.readAll()).split('\n').size();
    EXPECT_LT(sim->jobLinesAcknowledged(), std::uint64_t(jobLines));
    const std::string traffic = sim->traffic();
    const size_t reset = traffic.rfind('\x18');
    ASSERT_NE(reset, std::string::npos);
    const std::vector<std::string> afterReset = linesAfterLastReset(traffic);
    EXPECT_TRUE(afterReset.empty()) << afterReset.size() << " lines after the reset, first "
                                    << afterReset.front();
}

// The save before the engraving layer finds no room for the picture: the layer still shows the laser
// layers that save counted, and once there is room again the job goes out whole.
class GuiFailedSaveFlow : public GuiEngraveFlow {
protected:
    void TearDown() override {
        product().canvasProject().beforePictureWrite = nullptr;
        GuiEngraveFlow::TearDown();
    }
};

TEST_P(GuiFailedSaveFlow, TheLayerShowsItsLaserLayersAndTheJobStreamsOnceThereIsRoom) {
    startApp();
    connectThroughScreen();
    // A full disk: no picture of the design can be written, so none of its saves succeeds.
    auto refused = std::make_shared<std::atomic_int>(0);
    product().canvasProject().beforePictureWrite = [refused](const QString&) {
        ++*refused;
        return false;
    };
    KXCreationPage* page =
        openSelectedPicture(QStringLiteral(KX_TEST_DATA_DIR "/") + QString::fromLatin1(GetParam().fixture));
    ASSERT_TRUE(page);
    const QString layerId = JobGcodeAssembler::classify(elements().elements().front().get()).second;
    EngraveingLayer* layer = openParameters(page);
    ASSERT_TRUE(layer);
    EXPECT_GT(refused->load(), 0);
    EXPECT_FALSE(QFile::exists(CanvasFolderProject::defaultProjectPath() + QLatin1Char('/') +
                               QLatin1String(CanvasFolderProject::kProjectFile)));

    for (const QString& text : {TQModule::line(), TQModule::fill(), TQModule::bitmap()})
        ASSERT_TRUE(segment(layer, text)) << "no row " << text.toStdString();
    QPushButton* shown =
        segment(layer, layerId == QLatin1String(kLayerPicture) ? TQModule::bitmap() : TQModule::fill());
    EXPECT_TRUE(shown->isEnabled() && shown->isChecked()) << layerId.toStdString();
    for (const QString& title : {TQModule::power(), TQModule::speed()}) {
        auto* input = layer->body()->findChild<CanvasNumberInputWidget*>(title);
        ASSERT_TRUE(input && input->isVisible()) << "no field " << title.toStdString();
    }
    keep(app.get(), shot("parameters"));

    // Room again.
    product().canvasProject().beforePictureWrite = nullptr;
    const size_t linesBeforeJob = sim->lines().size();
    const QString jobFile = layer->machine().jobFilePath();
    ASSERT_NO_FATAL_FAILURE(pressStart(layer));
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<EngraveFinishedLayer>() != nullptr; }, 60000))
        << int(phase());
    expectJobStreamed(jobFile, linesBeforeJob);
}

// The settings store's disk is full, so the engraving layer cannot store which laser layer it shows.
// The highlighted layer, the rows below it and what is typed there are still one layer's, and the
// job burns that layer at what was typed.
class GuiFullStoreFlow : public GuiEngraveFlow {
protected:
    void TearDown() override {
        QvsBox::instance().beforePut = nullptr;
        GuiEngraveFlow::TearDown();
    }
};

TEST_P(GuiFullStoreFlow, ThePowerTypedGoesToTheLayerThatShows) {
    startApp();
    ASSERT_NO_FATAL_FAILURE(connectThroughScreen());
    KXCreationPage* page =
        openSelectedPicture(QStringLiteral(KX_TEST_DATA_DIR "/") + QString::fromLatin1(GetParam().fixture));
    ASSERT_TRUE(page);
    // The drawing comes in as one group, on the fill layer; the store names the line layer, on which
    // nothing is selected, as the one shown last.
    ASSERT_EQ(JobGcodeAssembler::classify(elements().elements().front().get()).second,
              QLatin1String(kLayerFill));
    ASSERT_EQ(tqCanvasKeys.engraveLayer(), 0);
    auto refused = std::make_shared<QStringList>();
    QvsBox::instance().beforePut = [refused](const QString& key) {
        *refused << key;
        return false;
    };
    EngraveingLayer* layer = openParameters(page);
    ASSERT_TRUE(layer);

    ASSERT_TRUE(segment(layer, TQModule::fill()));
    clickWhereShown(segment(layer, TQModule::fill()));
    settle();
    EXPECT_TRUE(refused->contains(QLatin1String(TqCanvasKeys::kEngraveLayer)));
    EXPECT_EQ(tqCanvasKeys.engraveLayer(), 0);
    // The fill layer is highlighted, and the rows below are its own: a line layer has no resolution.
    ASSERT_TRUE(segment(layer, TQModule::fill()) && segment(layer, TQModule::line()));
    EXPECT_TRUE(segment(layer, TQModule::fill())->isChecked());
    EXPECT_FALSE(segment(layer, TQModule::line())->isChecked());
    const auto labels = layer->body()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* text) {
        return text->isVisible() && text->text() == TQModule::resolution();
    })) << "no resolution row";
    keep(app.get(), shot("parameters"));

    // 30 typed into the power field and confirmed with Enter.
    ASSERT_NO_FATAL_FAILURE(typeIntoLayerField(layer, TQModule::power(), "30"));
    QTest::keyClick(app->windowHandle(), Qt::Key_Return);
    const auto recorded = [&](const char* layerId) {
        return product()
            .canvasProject()
            .projectBean->getLaserOptions(QLatin1String(layerId))
            .value_or(LaserOptionsBean());
    };
    ASSERT_TRUE(waitUntil([&] { return recorded(kLayerFill).printPower == 30; }))
        << recorded(kLayerFill).printPower.value_or(-1);
    EXPECT_EQ(recorded(kLayerLine).printPower, 100);
    settle();
    ASSERT_TRUE(segment(layer, TQModule::fill()) && layerField(layer, TQModule::power()));
    EXPECT_TRUE(segment(layer, TQModule::fill())->isChecked());
    EXPECT_EQ(layerField(layer, TQModule::power())->text(), QStringLiteral("30"));
    product().canvasProject().waitForSaves();
    const auto saved = CanvasFolderProject::readProjectFolder(CanvasFolderProject::defaultProjectPath());
    ASSERT_TRUE(saved);
    const auto savedPower = [&](const char* layerId) {
        return saved->bean.getLaserOptions(QLatin1String(layerId)).value_or(LaserOptionsBean()).printPower;
    };
    EXPECT_EQ(savedPower(kLayerFill), 30);
    EXPECT_EQ(savedPower(kLayerLine), 100);

    const size_t linesBeforeJob = sim->lines().size();
    const QString jobFile = layer->machine().jobFilePath();
    ASSERT_NO_FATAL_FAILURE(pressStart(layer));
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<EngraveFinishedLayer>() != nullptr; }, 60000))
        << int(phase());
    expectJobStreamed(jobFile, linesBeforeJob);
    EXPECT_EQ(jobBurn(jobFile).highestPower, 300);
}

INSTANTIATE_TEST_SUITE_P(Content, GuiContentFlow,
                         ::testing::Values(FlowCase{"content", "", "zh_CN", false},
                                           FlowCase{"content", "", "en_US", false}),
                         [](const ::testing::TestParamInfo<FlowCase>& info) {
                             return std::string(info.param.name) + "_" +
                                    std::string(info.param.locale).substr(0, 2);
                         });
INSTANTIATE_TEST_SUITE_P(FailedSave, GuiFailedSaveFlow,
                         ::testing::Values(FlowCase{"failedSave", "flow_badge.png", "zh_CN", true}),
                         [](const ::testing::TestParamInfo<FlowCase>& info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(FullStore, GuiFullStoreFlow,
                         ::testing::Values(FlowCase{"fullStore", "flow_frame.svg", "zh_CN", false}),
                         [](const ::testing::TestParamInfo<FlowCase>& info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(Pause, GuiPauseFlow,
                         ::testing::Values(FlowCase{"pause", "flow_badge.png", "zh_CN", true}),
                         [](const ::testing::TestParamInfo<FlowCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kx::test

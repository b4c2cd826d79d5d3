#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>

#include "canvas/core/canvas_delegate.h"
#include "design/controls/canvas_number_input_widget.h"
#include "design/engrave/engrave_presets.h"
#include "design/engrave/engrave_session.h"
#include "design/engrave/tests/engrave_test_support.h"
#include "design/layers/engrave_finished_layer.h"
#include "design/layers/engraveing_layer.h"
#include "design/tests/engrave_layer_screens.h"
#include "design/tests/fake_design_host.h"
#include "design/workspace/kx_creation_page.h"
#include "device/tests/tq_status_fixture.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/time/time_ex.h"
#include "project/product/tq_canvas_keys.h"

namespace kx {
namespace {

// How a test opens the layer: as the design page does for a new job, or over a running or held one.
enum class EngraveEntry { newJob, joinRunning, joinHeld };

// The engraving layer over a design window, on a product of its own with a project whose layers
// count their selected elements as given.
class EngraveLayerView : public test::EngraveStoreTest {
protected:
    void SetUp() override {
        test::EngraveStoreTest::SetUp();
        test::useLanguage("en_US");
        window = test::designWindow();
        product = std::make_unique<KXProduct>();
        setSelected({1, 1, 0});
    }
    void TearDown() override {
        QvsBox::instance().beforePut = nullptr;
        window.reset();
        product.reset();
        test::useLanguage("zh_CN");
        test::EngraveStoreTest::TearDown();
    }

    void setSelected(const QList<int>& counts) {
        ProjectBean project = ProjectBean::createNew(0);
        QList<LaserOptionsBean> layers = LaserOptionsBean::defaultLayerList();
        for (int i = 0; i < layers.size(); ++i) layers[i].bSelect = counts.value(i);
        project.setLaserOptionsList(layers);
        product->canvasProject().projectBean = project;
    }
    void selectTwo() {
        const ElementList list{test::strokedSegment(10, 30, 5),
                               test::shape(ElementKind::rectangle, 0, 5, 5, 20, 10)};
        test::selectOnCanvas(product->canvasDelegate(), list);
    }
    EngraveingLayer* open(EngraveEntry entry = EngraveEntry::newJob) {
        EngraveSession& session = host.engraveSession();
        if (entry == EngraveEntry::newJob) session.openNewJob(nowTimestamp());
        if (entry == EngraveEntry::joinRunning) session.joinRunningJob();
        if (entry == EngraveEntry::joinHeld) session.joinHeldJob();
        showEngraveingLayer(window.get(), *product, host, host);
        auto* layer = test::topPage<EngraveingLayer>(window.get());
        if (layer) layer->refreshNow();
        return layer;
    }
    // Types the text into the titled number field and confirms it with Enter.
    bool type(EngraveingLayer* layer, const QString& title, const char* text) {
        auto* input = layer->body()->findChild<CanvasNumberInputWidget*>(title);
        auto* edit = input ? qobject_cast<QLineEdit*>(input->editor()) : nullptr;
        if (!edit) return false;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    }
    LaserOptionsBean storedLayer(int index) {
        return product->canvasProject().projectBean->laserOptionsList()->at(index);
    }
    // The power of the layer in the project file on disk; none without a file.
    static std::optional<qint64> powerOnDisk(int index) {
        const auto stored = CanvasFolderProject::readProjectFolder(CanvasFolderProject::defaultProjectPath());
        if (!stored || !stored->bean.laserOptionsList()) return std::nullopt;
        return stored->bean.laserOptionsList()->value(index).printPower;
    }
    // A line layer at the given power, with a stroked segment selected for its job.
    void lineLayerAt(int power) {
        ProjectBean project = test::projectWith({{kLayerLine, 20, power, 400}, {kLayerFill, 13, 100, 400}});
        QList<LaserOptionsBean> layers = *project.laserOptionsList();
        layers[0].bSelect = 1;
        project.setLaserOptionsList(layers);
        product->canvasProject().projectBean = project;
        test::selectOnCanvas(product->canvasDelegate(), {test::strokedSegment(10, 30, 5)});
        QvsStringEx::qvsPut(QString::fromLatin1(TqCanvasKeys::kEngraveLayer), 0);
    }

    test::FakeDesignHost host;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<KXProduct> product;
};

TEST_F(EngraveLayerView, EditingPowerSwitchesTheMaterialToCustomAndSavesTheProject) {
    selectTwo();
    QvsStringEx::qvsPut(QString::fromLatin1(TqCanvasKeys::kEngraveLayer), 1);
    // The fill layer at 1.3K with a preset's numbers opens on that preset.
    auto layers = product->canvasProject().projectBean->laserOptionsList().value();
    layers[1].printPower = 80;
    layers[1].printDepth = 260;
    product->canvasProject().projectBean->setLaserOptionsList(layers);
    EngraveingLayer* layer = open();
    ASSERT_TRUE(layer);
    const auto presets = EngravePresets::loadMaterialPresets(std::nullopt);
    ASSERT_FALSE(presets.isEmpty());
    ASSERT_NE(layer->materialSelect(), QStringLiteral("0"));
    EXPECT_EQ(presets[layer->materialSelect().toInt() - 1].key, QStringLiteral("wood"));

    ASSERT_TRUE(type(layer, TQModule::power(), "55"));
    EXPECT_EQ(layer->materialSelect(), QStringLiteral("0"));
    EXPECT_EQ(storedLayer(1).printPower, 55);
    // Saved without pictures into the project folder.
    ASSERT_TRUE(waitUntil([] { return powerOnDisk(1) == 55; })) << powerOnDisk(1).value_or(-1);

    // Out of range is refused by the field; the stored value stays.
    layer->refreshNow();
    ASSERT_TRUE(type(layer, TQModule::speed(), "900"));
    EXPECT_EQ(storedLayer(1).printDepth, 260);

    // Choosing a preset brings its numbers.
    layer->refreshNow();
    auto* materials = layer->body()->findChild<QComboBox*>(QStringLiteral("engraveMaterial"));
    ASSERT_TRUE(materials);
    ASSERT_GT(materials->count(), 2);
    materials->setCurrentIndex(2);
    emit materials->activated(2);
    const auto& row = presets[materials->itemData(2).toString().toInt() - 1];
    EXPECT_EQ(storedLayer(1).printPower, row.power);
    EXPECT_EQ(storedLayer(1).printDepth, row.depth);
}

TEST_F(EngraveLayerView, AStoredLayerWithoutSelectedElementsMovesOnToOneWithThem) {
    setSelected({0, 1, 0});
    QvsStringEx::qvsPut(QString::fromLatin1(TqCanvasKeys::kEngraveLayer), 2);
    ASSERT_TRUE(open());
    EXPECT_EQ(tqCanvasKeys.engraveLayer(), 1);
}

// A store that takes no writes cannot move the stored layer on; the layer highlighted, the rows
// below it and what is typed there are still one layer's.
TEST_F(EngraveLayerView, AStoreThatRefusesWritesLeavesTheHighlightTheRowsAndTheEditsOnOneLayer) {
    setSelected({0, 1, 0});
    QvsBox::instance().beforePut = [](const QString&) { return false; };
    EngraveingLayer* layer = open();
    ASSERT_TRUE(layer);
    EXPECT_EQ(tqCanvasKeys.engraveLayer(), 0);
    auto checked = [&] {
        QStringList texts;
        for (const QPushButton* button : layer->body()->findChildren<QPushButton*>())
            if (button->isCheckable() && button->isChecked()) texts << button->text();
        return texts;
    };
    const auto labels = layer->body()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](const QLabel* text) { return text->text() == TQModule::resolution(); }));
    EXPECT_TRUE(checked().contains(TQModule::fill())) << checked().join(u',').toStdString();

    ASSERT_TRUE(type(layer, TQModule::power(), "30"));
    EXPECT_EQ(storedLayer(1).printPower, 30);
    EXPECT_EQ(storedLayer(0).printPower, 100);
}

TEST_F(EngraveLayerView, JoiningAHeldJobOpensPausedWithoutASelection) {
    EngraveingLayer* layer = open(EngraveEntry::joinHeld);
    ASSERT_TRUE(layer);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.engraveSession().phase(), EngraveType::paused);
    layer->refreshNow();
    EXPECT_TRUE(layer->body()->findChild<QWidget*>(TQModule::continueAction()));
    EXPECT_TRUE(layer->body()->findChild<QWidget*>(TQModule::stop()));
}

TEST_F(EngraveLayerView, ExitStoresTheExitPhaseAndClosesTheLayer) {
    selectTwo();
    EngraveingLayer* layer = open();
    auto* back = layer->body()->findChild<QWidget*>(QStringLiteral("engraveBack"));
    ASSERT_TRUE(back);
    QTest::mouseClick(back, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(host.engraveSession().phase(), EngraveType::exited);
    EXPECT_FALSE(DialogHost::of(window.get())->hasOpenDialog());
}

// A layer that stores no power or speed shows defaults; the job started from that view must run
// at them, not at other numbers of its own.
TEST_F(EngraveLayerView, ALayerWithoutItsOwnPowerAndSpeedRunsAtWhatTheViewShows) {
    ProjectBean project = test::projectWith({{kLayerLine, 20, 0, 0}, {kLayerFill, 13, 100, 400}});
    QList<LaserOptionsBean> layers = *project.laserOptionsList();
    layers[0].bSelect = 1;
    project.setLaserOptionsList(layers);
    product->canvasProject().projectBean = project;
    test::selectOnCanvas(product->canvasDelegate(), {test::strokedSegment(10, 30, 5)});
    QvsStringEx::qvsPut(QString::fromLatin1(TqCanvasKeys::kEngraveLayer), 0);
    EngraveingLayer* layer = open();
    ASSERT_TRUE(layer);
    auto shown = [&](const QString& title) {
        auto* input = layer->body()->findChild<CanvasNumberInputWidget*>(title);
        return input ? input->valueText().toInt() : -1;
    };
    const int power = shown(TQModule::power());
    const int speed = shown(TQModule::speed());
    ASSERT_GT(power, 0);
    ASSERT_GT(speed, 0);

    auto* start = layer->body()->findChild<QWidget*>(QStringLiteral("engravePrimary"));
    ASSERT_TRUE(start);
    const QString path = layer->machine().jobFilePath();
    QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
    ASSERT_TRUE(waitUntil([&] { return readAll(path).contains("G1"); }));
    const QString cut = QStringLiteral("S%1F%2").arg(power * 10).arg(speed * 60);
    EXPECT_TRUE(readAll(path).contains(cut.toLatin1())) << readAll(path).toStdString();
    layer->machine().exit();
}

// A changed power is saved by the save worker, not while the field's Enter is handled: a large
// design's save would hold the window for seconds. The job started right after it reads the record
// in memory and burns the new power without waiting for the save.
TEST_F(EngraveLayerView, AChangedOptionIsSavedBehindTheWindowAndTheJobRightAfterItBurnsIt) {
    lineLayerAt(80);
    EngraveingLayer* layer = open();
    ASSERT_TRUE(layer);
    ASSERT_TRUE(type(layer, TQModule::power(), "42"));
    EXPECT_EQ(storedLayer(0).printPower, 42);
    EXPECT_NE(powerOnDisk(0), 42) << "saved while the Enter was handled";

    auto* start = layer->body()->findChild<QWidget*>(QStringLiteral("engravePrimary"));
    ASSERT_TRUE(start);
    const QString path = layer->machine().jobFilePath();
    QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
    ASSERT_TRUE(waitUntil([&] { return readAll(path).contains("G1"); }));
    EXPECT_TRUE(readAll(path).contains("S420F24000")) << readAll(path).toStdString();
    ASSERT_TRUE(waitUntil([] { return powerOnDisk(0) == 42; })) << powerOnDisk(0).value_or(-1);
    layer->machine().exit();
}

// The window closed right after a change: the exit save writes out the option save still under way.
TEST_F(EngraveLayerView, AChangedOptionIsOnDiskAfterAnExitRightAfterIt) {
    lineLayerAt(80);
    EngraveingLayer* layer = open();
    ASSERT_TRUE(layer);
    ASSERT_TRUE(type(layer, TQModule::power(), "42"));
    const QFuture<bool> saved = saveDesignBeforeExit(*product);
    ASSERT_TRUE(waitForFuture(saved));
    EXPECT_EQ(powerOnDisk(0), 42);
}

// A changed power that the disk refuses is not lost to the close: the design stays marked as
// changed, so the exit save asks while the disk refuses and writes the power once it takes it.
TEST_F(EngraveLayerView, AnOptionSaveThatFailsLeavesTheDesignToTheNextSave) {
    lineLayerAt(80);
    EngraveingLayer* layer = open();
    ASSERT_TRUE(layer);
    ASSERT_TRUE(waitForFuture(product->canvasProject().whenSaved()));
    CanvasDelegate& delegate = product->canvasDelegate();
    delegate.isElementPropertyChanged = false;
    delegate.isElementListChanged = false;
    std::atomic<bool> refuse = true;
    product->canvasProject().beforeProjectCommit = [&refuse](const QString&) { return !refuse.load(); };

    ASSERT_TRUE(type(layer, TQModule::power(), "42"));
    ASSERT_TRUE(waitForFuture(product->canvasProject().whenSaved()));
    EXPECT_NE(powerOnDisk(0), 42);
    EXPECT_TRUE(delegate.isElementPropertyChanged || delegate.isElementListChanged)
        << "the failed save left no mark";
    const QFuture<bool> refused = saveDesignBeforeExit(*product);
    ASSERT_TRUE(waitForFuture(refused));
    EXPECT_FALSE(refused.result()) << "the close was told the options are stored";

    refuse = false;
    const QFuture<bool> stored = saveDesignBeforeExit(*product);
    ASSERT_TRUE(waitForFuture(stored));
    EXPECT_TRUE(stored.result());
    EXPECT_EQ(powerOnDisk(0), 42);
    product->canvasProject().beforeProjectCommit = nullptr;
}

TEST_F(EngraveLayerView, ScreensInBothLanguages) {
    selectTwo();
    test::TqStatusFixture::set(TqHelper::temperature, 36);
    for (const char* language : {"zh_CN", "en_US"}) {
        test::useLanguage(language);
        const QString lang = QString::fromLatin1(language).left(2);
        EngraveingLayer* layer = open();
        ASSERT_TRUE(layer);
        test::keepShot(window.get(), QStringLiteral("engrave_parameters_") + lang);

        test::TqStatusFixture::set(TqHelper::sendProgress, 42);
        DialogMixin::closeDialogIf(layer);
        layer = open(EngraveEntry::joinRunning);
        QCoreApplication::processEvents();
        ASSERT_EQ(host.engraveSession().phase(), EngraveType::engraving);
        layer->refreshNow();
        test::keepShot(window.get(), QStringLiteral("engrave_progress_") + lang);
        layer->machine().exit();
        DialogMixin::closeDialogIf(layer);

        host.engraveSession().openNewJob(QDateTime::currentMSecsSinceEpoch() - (12 * 60 + 5) * 1000);
        showEngraveFinishedLayer(window.get(), *product, host, host);
        ASSERT_TRUE(test::topPage<EngraveFinishedLayer>(window.get()));
        test::keepShot(window.get(), QStringLiteral("engrave_finished_") + lang);
        DialogMixin::closeDialogIf(test::topPage<EngraveFinishedLayer>(window.get()));
        test::topRoute(window.get());
    }
}

}  // namespace
}  // namespace kx

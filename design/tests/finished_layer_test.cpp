/*
 * Opens the page that follows a finished job and reads it back through the object names of its
 * labels and its button. What the page shows comes from three places the tests prepare: the canvas
 * selection, the layer options of the project and the start time in the host's session. The button
 * is then tried with the engraver gone, where it asks first and leaves, and in the case where
 * engraving starts again. Two text helpers for time and resolution are checked on their own,
 * without a window.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "design/engrave/engrave_presets.h"
#include "design/engrave/engrave_session.h"
#include "design/engrave/tests/engrave_test_support.h"
#include "design/layers/engrave_finished_layer.h"
#include "design/layers/engraveing_layer.h"
#include "design/tests/engrave_layer_screens.h"
#include "design/tests/fake_design_host.h"
#include "device/device_model.h"
#include "device/tests/tq_status_fixture.h"

namespace kx {
namespace {

class FinishedLayer : public test::EngraveStoreTest {
protected:
    void SetUp() override {
        test::EngraveStoreTest::SetUp();
        test::useLanguage("en_US");
        // Without the switch the fake would drop the request for the engraving layer, and
        // engraving again would show nothing.
        host.realScreens = true;
        window = test::designWindow();
        product = std::make_unique<KXProduct>();
        ProjectBean project = ProjectBean::createNew(0);
        QList<LaserOptionsBean> layers = LaserOptionsBean::defaultLayerList();
        layers[1].bSelect = 1;  // only the fill layer holds selected elements
        project.setLaserOptionsList(layers);
        product->canvasProject().projectBean = project;
    }
    void TearDown() override {
        // The page in the window was given a reference to the product, so the window has to go
        // before the product does.
        window.reset();
        product.reset();
        test::useLanguage("zh_CN");
        test::EngraveStoreTest::TearDown();
    }

    EngraveFinishedLayer* open() {
        // The one fake fills both arguments, so the page works with the same session that the
        // tests set up and inspect.
        showEngraveFinishedLayer(window.get(), *product, host, host);
        return test::topPage<EngraveFinishedLayer>(window.get());
    }
    // The order of the list counts, as tests compare by position: the machine, then the size, then
    // the elapsed time.
    static QStringList summary(QWidget* layer) {
        QStringList out;
        for (auto* l : layer->findChildren<QLabel*>(QStringLiteral("summary"))) out << l->text();
        return out;
    }
    // Joins the label texts of a row with blanks, so that a whole row compares as one string and a
    // missing or extra label shows up.
    static QStringList rows(QWidget* layer) {
        QStringList out;
        for (auto* row : layer->findChildren<QWidget*>(QStringLiteral("layerRow"))) {
            QStringList parts;
            for (auto* l : row->findChildren<QLabel*>()) parts << l->text();
            out << parts.join(' ');
        }
        return out;
    }
    static QString action(QWidget* layer) {
        auto* button = layer->findChild<QPushButton*>(QStringLiteral("engravePrimary"));
        // A page without the button gives an empty string, so the comparison fails instead of the
        // test crashing on a null pointer.
        return button ? button->text() : QString();
    }

    // The design's own screens: engraving again opens the real engraving layer.
    test::FakeDesignHost host;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<KXProduct> product;
};

TEST(EngraveElapsedText, MinutesAndSecondsAndHoursOnceAJobRunsAnHour) {
    struct Case {
        qint64 ms;
        const char* text;
    };
    // The elapsed time is cut to whole seconds: 3665999 ms is 3665 s, or 1:01:05. Hours appear
    // only from 3600 s on, and a negative span, as from a clock set back, reads 00:00.
    for (const Case& c : {Case{0, "00:00"}, Case{(12 * 60 + 5) * 1000, "12:05"},
                          Case{(61 * 60 + 5) * 1000 + 999, "1:01:05"}, Case{-5000, "00:00"}}) {
        EXPECT_EQ(EngravePresets::elapsedText(c.ms), QString::fromLatin1(c.text)) << c.ms;
    }
    // The number counts tenths of a thousand and keeps its decimal: 13 gives 1.3K and 20 gives
    // 2.0K, not 2K.
    EXPECT_EQ(EngravePresets::resolutionText(13), QStringLiteral("1.3K"));
    EXPECT_EQ(EngravePresets::resolutionText(20), QStringLiteral("2.0K"));
}

TEST_F(FinishedLayer, SummarisesTheSelectionAndOnlyTheLayersThatHeldIt) {
    // 7 mm at a device pixel ratio of 1.25 must not come out as 6.
    DisplayMetrics::setDevicePixelRatioSource([] { return 1.25; });
    const ElementList list{test::shape(ElementKind::rectangle, 0, 0, 0, 30, 7)};
    test::selectOnCanvas(product->canvasDelegate(), list);
    // Puts the start 3665 s into the past. Since whole seconds are shown, opening the page may
    // take just under a second without changing the expected 1:01:05.
    host.engraveSession().openNewJob(QDateTime::currentMSecsSinceEpoch() - (61 * 60 + 5) * 1000);
    EngraveFinishedLayer* layer = open();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->selectionWidth(), 30);
    EXPECT_EQ(layer->selectionHeight(), 7);
    EXPECT_EQ(summary(layer), QStringList({"M16", "30*7MM", "1:01:05"}));
    EXPECT_EQ(rows(layer), QStringList{"fill custom 1.3K 100% 400mm/s"});
    EXPECT_EQ(action(layer), TQModule::laserAgain());
}

TEST_F(FinishedLayer, WithoutASelectionThereIsNothingToSizeAndTheButtonLeaves) {
    EngraveFinishedLayer* layer = open();
    ASSERT_TRUE(layer);
    // value(1) is the size entry; it gives an empty string when the list is too short, so the
    // check fails cleanly.
    EXPECT_EQ(summary(layer).value(1), QStringLiteral("0*0MM"));
    // The project still marks the fill layer as selected, yet no row appears: an empty canvas
    // selection outweighs that mark.
    EXPECT_TRUE(rows(layer).isEmpty());
    EXPECT_EQ(action(layer), TQModule::exitEngrave());
}

TEST_F(FinishedLayer, WithTheEngraverGoneTheButtonAsksAndThenLeavesWithoutEngraving) {
    test::selectOnCanvas(product->canvasDelegate(), {test::shape(ElementKind::rectangle, 0, 0, 0, 30, 20)});
    // Set to engraving beforehand, so the idle state found at the end must come from leaving.
    test::TqStatusFixture::set(TqHelper::deviceState, DeviceState::DEVICE_STATE_ENGRAVE);
    // The page's device model, its link gone.
    DeviceModel model;
    product->setDeviceModel(&model);
    EngraveFinishedLayer* layer = open();
    layer->findChild<QPushButton*>(QStringLiteral("engravePrimary"))->click();
    DialogPageRoute* alert = test::topRoute(window.get());
    ASSERT_TRUE(alert);
    // The top route must be a new one laid over the page and not the route that holds the page
    // itself.
    ASSERT_NE(alert->findChild<EngraveFinishedLayer*>(), layer);
    // Neither Esc nor a tap beside it closes the alert.
    EXPECT_FALSE(alert->maybePop());
    alert->findChild<QPushButton*>(QStringLiteral("alertButton"))->click();
    EXPECT_EQ(TqHelper::deviceState, DeviceState::DEVICE_STATE_IDLE);
    EXPECT_FALSE(DialogHost::of(window.get())->hasOpenDialog());
}

TEST_F(FinishedLayer, EngravingAgainOpensANewJobAndRestartsTheClock) {
    test::selectOnCanvas(product->canvasDelegate(), {test::shape(ElementKind::rectangle, 0, 0, 0, 30, 20)});
    EngraveSession& session = host.engraveSession();
    // A start time of 1 lies below any present clock value, so the greater time found below proves
    // that the clock was restarted.
    session.openNewJob(1);
    session.exit();
    open()->onPressed(true);
    EXPECT_TRUE(test::topPage<EngraveingLayer>(window.get()));
    EXPECT_EQ(session.phase(), EngraveType::parameters);
    EXPECT_GT(session.engraveStartTime(), 1);
    // One open dialog means that the engraving layer took the place of the finished page and was
    // not stacked on top of it.
    EXPECT_EQ(DialogHost::of(window.get())->openDialogCount(), 1);
}

}  // namespace
}  // namespace kx

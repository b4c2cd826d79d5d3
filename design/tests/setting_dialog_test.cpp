/*
 * Runs the settings sheet against a simulated engraver and checks the command lines it sends, what
 * its switches show and what it changes on the canvas. A test connects, calls open(), which marks
 * how far the simulator's log has got and shows the sheet, then clicks through flip() and reads
 * the new lines with sent() and received(). The timings, the store and the engraver status are
 * shared by the whole process, so the fixture sets them up and puts them back around a test.
 * connect() has to come before open() when a test needs the engraver's tiles.
 */
#include "design/content/setting_dialog.h"

#include <QTest>
#include <algorithm>

#include "canvas/core/canvas_axis_manager.h"
#include "canvas/core/canvas_paint_manager.h"
#include "device/tests/sim_fixture.h"
#include "device/tests/tq_status_fixture.h"
#include "foundation/store/qvs_box.h"
#include "foundation/units/unit_num_ex.h"
#include "project/product/kx_product.h"
#include "test_support/test_app.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/tile/tile_mixin.h"

namespace kx {
namespace {

using Tile = SettingDialog::Tile;

class SettingDialogTest : public SimFixture {
protected:
    void SetUp() override {
        test::ensureApp();
        SimFixture::SetUp();
        QvsBox::instance().open(dir.path());
        // Short delays keep the waits brief. A test that must not see the reload raises reloadMs
        // before it calls open().
        SettingDialog::timings() = {.followUpMs = 30, .reloadMs = 60};
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
    }
    void TearDown() override {
        // The window goes first, while the product, the store and the simulator that a sheet in it
        // may use still exist.
        window.reset();
        SettingDialog::timings() = {};
        QvsBox::instance().close();
        SimFixture::TearDown();
        test::TqStatusFixture::reset();
    }

    // Its failures end only this helper: call it inside ASSERT_NO_FATAL_FAILURE.
    void connect(sim::SimOptions options = {}) {
        ASSERT_NO_FATAL_FAILURE(connectSim(options));
        product.setDeviceModel(model.get());
    }
    SettingDialog* open() {
        // sim is null in the test without an engraver, so the mark is 0 there. sent() and
        // received() use sim unchecked and need connect() first.
        linesBefore = sim ? sim->lines().size() : 0;
        DialogPageRoute* route = SettingDialog::show(window.get(), product);
        // Ends the opening animation at once, so that clicks meet the sheet in its final place.
        route->finishTransition();
        return qobject_cast<SettingDialog*>(route->page());
    }
    // The lines the engraver received since the sheet opened.
    std::vector<std::string> sent() const {
        // One snapshot serves both iterators, since two calls to lines() could give different
        // containers. With a mark of 2 and 5 lines in the log, the last 3 are returned.
        const auto all = sim->lines();
        return {all.begin() + long(linesBefore), all.end()};
    }
    bool received(const std::string& line) const {
        const auto lines = sent();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // switchOf() gives null for a tile the sheet does not show. The assertion then leaves only
    // this helper, and the calling test runs on.
    void flip(SettingDialog* dialog, Tile tile) {
        RSwitch* control = dialog->switchOf(tile);
        ASSERT_TRUE(control);
        QTest::mouseClick(control, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The axis manager keeps the limit in dp. It is converted so that tests can compare
    // millimetres, with a small tolerance for the conversion.
    double limitHeightMm() {
        return UnitNumEx::toMmFromDp(
            product.canvasDelegate().canvasPaintManager().axisManager().limitHeight());
    }

    KXProduct product;
    std::unique_ptr<QWidget> window;
    // Index into the simulator's log. Tests move it forward before a flip so that earlier lines no
    // longer count.
    size_t linesBefore = 0;
};

TEST_F(SettingDialogTest, OpeningAsksTheEngraverAndShowsWhatItAnswered) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // The status starts as the opposite of what is set further down, so the switches can turn on
    // only by being read again.
    test::TqStatusFixture::set(TqHelper::audioHint, false);
    test::TqStatusFixture::set(TqHelper::deviceFree, DeviceFree::DEVICE_FREE_LOCK);
    SettingDialog* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->switchOf(Tile::workSound)->value());
    // What the engraver's answers leave in the shared status (the simulated engraver reports
    // both the same way); set before the sheet's reload can run.
    test::TqStatusFixture::set(TqHelper::audioHint, true);
    test::TqStatusFixture::set(TqHelper::deviceFree, DeviceFree::DEVICE_FREE_FREE);
    // This waits for the second of the two expected lines, so both are in the log when their order
    // is checked.
    ASSERT_TRUE(waitUntil([&] { return received("$A"); }));
    const auto lines = sent();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "@");
    EXPECT_EQ(lines[1], "$A");
    // The reload runs on a timer, hence the wait. The free mode switch is then read without one,
    // relying on the same reload to update both.
    ASSERT_TRUE(waitUntil([&] { return dialog->switchOf(Tile::workSound)->value(); }));
    EXPECT_TRUE(dialog->switchOf(Tile::freeMode)->value());
}

TEST_F(SettingDialogTest, EachSwitchSendsItsCommandThenAsksAgain) {
    ASSERT_NO_FATAL_FAILURE(connect());
    SettingDialog* dialog = open();
    test::TqStatusFixture::set(TqHelper::audioHint, true);
    ASSERT_TRUE(waitUntil([&] { return received("$A"); }));
    // The rows run in order on one sheet, so a pair of rows turns its tile on and then off: the
    // first rotator row leaves a limit of 1000 mm, the second 100 mm. Work sound is already on, so
    // its single flip turns it off.
    struct Case {
        Tile tile;
        std::string command;
        std::string followUp;
        double limitMm;  // 0: unchanged
    } cases[] = {
        {Tile::rotator, "M10005T2L10", "@", 1000}, {Tile::rotator, "M10005T0", "@", 100},
        {Tile::roller, "M10005T1", "@", 1000},     {Tile::roller, "M10005T0", "@", 100},
        {Tile::workSound, "M10007A0", "$A", 0},
    };
    // Let the reload after opening settle first, so it does not flip the switches under the test.
    ASSERT_TRUE(waitUntil([&] { return dialog->switchOf(Tile::workSound)->value(); }));
    for (const Case& c : cases) {
        // Without a new mark, the "@" that followed the first rotator flip would at once satisfy
        // the wait for the second one.
        linesBefore = sim->lines().size();
        flip(dialog, c.tile);
        ASSERT_TRUE(waitUntil([&] { return received(c.followUp); })) << c.command;
        const auto lines = sent();
        EXPECT_EQ(lines.front(), c.command);
        if (c.limitMm > 0) {
            EXPECT_NEAR(limitHeightMm(), c.limitMm, 1e-6) << c.command;
        }
    }
}

TEST_F(SettingDialogTest, FreeModeNeedsConsentAndACancelledNoticeSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(connect());
    test::TqStatusFixture::set(TqHelper::deviceFree, DeviceFree::DEVICE_FREE_LOCK);
    SettingDialog::timings().reloadMs = 60000;  // no reload during this test
    SettingDialog* dialog = open();
    // Both opening queries must be in the log before the mark moves, or a late one would look like
    // a line sent after the cancelled notice.
    ASSERT_TRUE(waitUntil([&] { return received("$A"); }));
    // The refusal comes first because it must leave everything as it was, which is also the state
    // the consent round starts from.
    for (bool consent : {false, true}) {
        linesBefore = sim->lines().size();
        flip(dialog, Tile::freeMode);
        DialogPageRoute* notice = DialogHost::of(window.get())->topRoute();
        ASSERT_TRUE(notice);
        auto* message = qobject_cast<IosNormalDialog*>(notice->page());
        ASSERT_TRUE(message);
        notice->finishTransition();
        QTest::mouseClick(consent ? message->confirmButton() : message->cancelButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        if (!consent) {
            // Well past the 30 ms follow-up delay, so a query scheduled in spite of the refusal
            // would have shown up by now.
            spin(100);
            EXPECT_TRUE(sent().empty());
            EXPECT_FALSE(dialog->switchOf(Tile::freeMode)->value());
            EXPECT_EQ(dialog->freeState(), DeviceFree::DEVICE_FREE_LOCK);
        } else {
            ASSERT_TRUE(waitUntil([&] { return received("@"); }));
            EXPECT_EQ(sent().front(), "M10008B1");
            EXPECT_TRUE(dialog->switchOf(Tile::freeMode)->value());
        }
    }
}

TEST_F(SettingDialogTest, AnM12HasNoFreeModeAndASmallerWorkArea) {
    sim::SimOptions options;
    options.name = "LaserM12-KX0001";
    ASSERT_NO_FATAL_FAILURE(connect(options));
    // The name is what marks this engraver as an M12, so it has to be known before the sheet is
    // opened and its tiles are chosen.
    ASSERT_TRUE(waitUntil([] { return TqHelper::deviceName.has_value(); }));
    // The read-back after opening takes the engraver's mode, which may not yet hold the first flip;
    // on a loaded machine it would land between the two flips and undo the first.
    SettingDialog::timings().reloadMs = 600000;
    SettingDialog* dialog = open();
    EXPECT_FALSE(dialog->switchOf(Tile::freeMode));
    // On and then off again: the limit ends at this model's flat height of 80 mm, where the
    // default simulated engraver ends at 100 mm.
    flip(dialog, Tile::rotator);
    flip(dialog, Tile::rotator);
    EXPECT_NEAR(limitHeightMm(), 80, 1e-6);
}

TEST_F(SettingDialogTest, WithoutAnEngraverOnlyTheCanvasSettingsShow) {
    SettingDialog* dialog = open();
    for (Tile tile : {Tile::workSound, Tile::freeMode, Tile::roller, Tile::rotator})
        EXPECT_FALSE(dialog->switchOf(tile));
    flip(dialog, Tile::inchUnit);
    EXPECT_TRUE(product.canvasDelegate().axisUnit() == inchUnit);
    EXPECT_TRUE(dialog->switchOf(Tile::inchUnit)->value());
    // The starting value is read, not assumed, so the check holds whichever way the grid is set by
    // default.
    const bool grid = product.canvasDelegate().canvasPaintManager().axisManager().showGrid();
    flip(dialog, Tile::grid);
    EXPECT_EQ(product.canvasDelegate().canvasPaintManager().axisManager().showGrid(), !grid);
    flip(dialog, Tile::inchUnit);
    EXPECT_TRUE(product.canvasDelegate().axisUnit() == mmUnit);
}

}  // namespace
}  // namespace kx

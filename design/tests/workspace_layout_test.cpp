/*
 * Checks where the design workspace puts its panels over the canvas and how often it rebuilds,
 * then the glow and messages of the canvas hint. The fixture gives the host callbacks that make
 * plain labels, builds the layout from it, and tests change the selection or the controller.
 * Changes arrive through queued rebuilds and a sliding panel, so settle() comes between a change
 * and its checks. The layout's mask separates the points the panels take from those left to the
 * canvas. The hint's tests stand apart and use no workspace.
 */
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "canvas/manager/canvas_undo_manager.h"
#include "design/layers/preview_layer.h"
#include "design/tests/workspace_test_support.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "design/workspace/canvas_shadow_hint.h"
#include "device/tests/tq_status_fixture.h"
#include "foundation/touch/pointer_event.h"
#include "test_support/wait_until.h"

namespace kx {
namespace {

using test::mmRect;

class WorkspaceLayoutTest : public test::WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        // Set before the layout is built from the host. Each call notes the kind it was asked for,
        // so a test can compare the rows really made with those the layout reports.
        host.propertyRowView = [this](KXProduct&, PropertyRowKind kind, QWidget* parent) {
            madeRows.push_back(kind);
            return new QLabel(QStringLiteral("row %1").arg(int(kind)), parent);
        };
        host.imageFilterAdjustmentView = [](KXProduct&, QWidget* parent) {
            return new QLabel(QStringLiteral("filter"), parent);
        };
        host.layerPanelView = [](KXProduct&, QWidget* parent) {
            return new QLabel(QStringLiteral("layers"), parent);
        };
        layout = std::make_unique<CanvasDesignLayoutWidget>(product(), host);
        // The geometry checks count from this size: a panel 380 wide at the right edge starts at x
        // = 820.
        layout->resize(1200, 800);
        layout->show();
        controller = layout->controller();
    }
    void TearDown() override {
        // The layout refers to the fixture's product and so has to go before it.
        layout.reset();
        WorkspaceFixture::TearDown();
    }

    // Lets pending rebuilds and the property panel's slide finish.
    void settle() {
        // The result is not looked at: if the slide does not end in time, the failure shows in the
        // checks that follow.
        waitUntil(
            [&] { return controller->propertyLayoutController().state() != QAbstractAnimation::Running; });
        QCoreApplication::processEvents();
    }
    // Sends only the press, straight to the canvas delegate, so the layout's mask plays no part in
    // it. The point lies in the middle of the layout's width, clear of the panels on the right.
    void click() {
        delegate().handleEvent(PointerEvent::make(PointerEvent::Kind::down, 1, QPointF(600, 300), 1000,
                                                  PointerEvent::DeviceKind::mouse));
    }

    // Kinds in the order the rows were made. It grows with each rebuild until a test clears it.
    std::vector<PropertyRowKind> madeRows;
    std::unique_ptr<CanvasDesignLayoutWidget> layout;
    std::shared_ptr<CanvasDesignLayoutController> controller;
};

TEST_F(WorkspaceLayoutTest, SelectionSlidesThePropertyPanelInAndTheEditButtonOut) {
    EXPECT_EQ(product().layoutControllerAs<CanvasDesignLayoutController>(), controller);
    auto first = mmRect(10, 10, 10, 10);
    // Adding an element also selects it, and that alone opens the edit panel.
    elements().addElement(first);
    settle();
    EXPECT_TRUE(controller->isShowPropertyType(DesignShowPropertyType::edit));
    EXPECT_EQ(layout->propertyLayout()->height(), CanvasDesignPropertyLayoutWidget::panelHeight);
    EXPECT_EQ(layout->propertyLayout()->shownKinds(),
              (std::vector<PropertyRowKind>{PropertyRowKind::path, PropertyRowKind::basics}));
    // 130 with the property panel out and 65 once it is closed, so the panel accounts for 65 of
    // it.
    EXPECT_EQ(layout->panelBottomInset(), 130);

    // Toggling the type that is already shown closes the panel and leaves the type at none.
    controller->toggleShowPropertyTypeFrom(DesignShowPropertyType::edit);
    settle();
    EXPECT_TRUE(controller->isShowPropertyType(DesignShowPropertyType::none));
    EXPECT_FALSE(layout->propertyLayout()->isVisible());
    EXPECT_EQ(layout->panelBottomInset(), 65);

    // A new selection opens the panel again, even though it was closed by hand just before.
    elements().addElement(mmRect(30, 10, 10, 10));
    settle();
    EXPECT_TRUE(controller->isShowPropertyType(DesignShowPropertyType::edit));

    elements().clearSelectedElement();
    settle();
    EXPECT_TRUE(controller->isShowPropertyType(DesignShowPropertyType::none));
}

TEST_F(WorkspaceLayoutTest, PropertyRowsFollowTheSelection) {
    auto path = mmRect(10, 10, 10, 10);
    auto text = std::make_shared<KXTextElement>();
    ElementBean textBean;
    textBean.mtype = ElementKind::text;
    textBean.text = QStringLiteral("ab");
    text->initElementFromBean(textBean);
    elements().addElement(path);
    elements().addElement(text);
    using K = PropertyRowKind;
    // An empty type keeps the panel the selection brings up. The basics row ends the list even
    // with nothing selected, while the shape panel shows its one row alone.
    struct Case {
        const char* name;
        ElementList selection;
        std::optional<DesignShowPropertyType> type;
        std::vector<K> rows;
    } cases[] = {
        {"one path", {path}, std::nullopt, {K::path, K::basics}},
        {"one text", {text}, std::nullopt, {K::text, K::basics}},
        {"two elements", {path, text}, std::nullopt, {K::group, K::basics}},
        {"shape panel", {path}, DesignShowPropertyType::shape, {K::shape}},
        {"nothing", {}, std::nullopt, {K::basics}},
    };
    for (const auto& c : cases) {
        elements().resetSelectElement(c.selection);
        if (c.type) controller->toggleShowPropertyTypeFrom(*c.type);
        settle();
        // settle() may already have rebuilt and made rows; clearing here leaves just those of the
        // explicit rebuild below.
        madeRows.clear();
        layout->rebuild();
        EXPECT_EQ(layout->propertyLayout()->shownKinds(), c.rows) << c.name;
        // Equality also rules out a row made twice or in another order.
        EXPECT_EQ(madeRows, c.rows) << c.name;
    }
}

TEST_F(WorkspaceLayoutTest, FilterCardHeightByFilter) {
    // Code 0 stands for no filter and takes the card away, which is how a round ends, so the next
    // one starts without a card.
    struct Case {
        int code;
        int height;
    } cases[] = {{1, 72}, {2, 72}, {3, 104}, {4, 40}, {5, 104}, {7, 104}, {8, 104}};
    elements().addElement(mmRect(10, 10, 10, 10));
    // The card shows only beside the edit views, which the new selection has opened by now.
    settle();
    for (const auto& c : cases) {
        EXPECT_EQ(CanvasDesignLayoutWidget::filterCardHeight(c.code), c.height) << c.code;
        controller->setIsShowImageFilter(c.code);
        settle();
        ASSERT_NE(layout->filterCard(), nullptr) << c.code;
        EXPECT_EQ(layout->filterCard()->height(), c.height) << c.code;
        EXPECT_EQ(layout->filterCard()->width(), CanvasDesignLayoutWidget::filterCardMaxWidth) << c.code;
        controller->setIsShowImageFilter(0);
        settle();
        EXPECT_EQ(layout->filterCard(), nullptr) << c.code;
    }
    // Only with the edit views.
    controller->setIsShowImageFilter(3);
    controller->toggleShowPropertyTypeFrom(DesignShowPropertyType::shape);
    settle();
    // Leaving the edit views resets the code itself, so the card does not come back on its own
    // later.
    EXPECT_EQ(controller->getIsShowImageFilter(), 0);
    EXPECT_EQ(layout->filterCard(), nullptr);
}

TEST_F(WorkspaceLayoutTest, ACanvasClickClosesTheOpenPanelsInOneRebuild) {
    controller->setIsShowLayerPanel(1);
    controller->setIsShowScalePanel(1);
    settle();
    EXPECT_TRUE(layout->layerPanel()->isVisible());
    // The list's column at the top right; the canvas keeps the rest.
    const int screenHeight = layout->screen()->availableGeometry().height();
    // The height is the smaller of two limits. On a screen with 800 rows available it is min(735,
    // 670) = 670; on a taller one with 1000 it is 735, which ends at the bar.
    EXPECT_EQ(layout->layerPanel()->geometry(),
              QRect(1200 - 380, 0, 380, std::min(800 - 65, screenHeight - 130)));
    // This is the point click() presses, and it belongs to the canvas even with the panels open.
    EXPECT_FALSE(layout->mask().contains(QPoint(600, 300)));
    const int before = layout->rebuildCount();
    click();
    settle();
    EXPECT_EQ(controller->getIsShowLayerPanel(), 0);
    EXPECT_EQ(controller->getIsShowScalePanel(), 0);
    EXPECT_FALSE(layout->layerPanel()->isVisible());
    // Two panels close on one click, yet the count rises by one: both changes are gathered into a
    // single rebuild.
    EXPECT_EQ(layout->rebuildCount(), before + 1);

    // With nothing open a click changes nothing.
    click();
    settle();
    EXPECT_EQ(layout->rebuildCount(), before + 1);
}

TEST_F(WorkspaceLayoutTest, PreviewPanelTakesTheRightEdgeAboveTheBars) {
    EXPECT_FALSE(layout->previewLayer()->isVisible());
    controller->setIsShowPreviewPanel(1);
    settle();
    EXPECT_TRUE(layout->previewLayer()->isVisible());
    // That is x from 720 to 1199 and y from 0 to 734, leaving the lowest 65 rows to the bar.
    EXPECT_EQ(layout->previewLayer()->geometry(), QRect(1200 - 480, 0, 480, 800 - 65));
    // Outside the panels the pointer reaches the canvas.
    EXPECT_FALSE(layout->mask().contains(QPoint(300, 300)));
    EXPECT_TRUE(layout->mask().contains(QPoint(1000, 300)));
    // Left of the preview but inside the bar's strip, which starts at y = 735, so the layout takes
    // it.
    EXPECT_TRUE(layout->mask().contains(QPoint(300, 790)));
}

TEST_F(WorkspaceLayoutTest, RefreshAfterTheLayoutIsGoneDoesNothing) {
    // A copy of the callback, as a caller might still hold it after the layout is destroyed.
    auto refresh = product().refreshParent;
    ASSERT_TRUE(refresh);
    layout.reset();
    refresh();
    // Runs anything the call queued while the layout is already gone; work that still used it
    // would fail here.
    QCoreApplication::processEvents();
    // A selection change also reaches the layout's listeners, so this checks that none is left
    // behind. Getting to the end is the result.
    elements().addElement(mmRect(10, 10, 10, 10));
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST(CanvasShadowHint, GlowAndMessagesFollowTheEngraver) {
    using S = DeviceState;
    // A width of 0 means no hold message. Glow and message are independent: a held preview has a
    // message but no glow.
    struct Case {
        S state;
        bool glows;
        bool red;
        int holdWidth;
    } cases[] = {
        {S::DEVICE_STATE_IDLE, false, false, 0},
        {S::DEVICE_STATE_ENGRAVE_PREVIEW, true, false, 0},
        {S::DEVICE_STATE_ENGRAVE, true, true, 0},
        {S::DEVICE_STATE_TEMP_HOLD, true, true, 240},
        {S::DEVICE_STATE_VIBRATE_HOLD, true, true, 312},
        {S::DEVICE_STATE_HOLD_ENGRAVE_PREVIEW, false, false, 120},
    };
    for (const auto& c : cases) {
        const auto glow = CanvasShadowHint::glowColor(c.state);
        EXPECT_EQ(glow.has_value(), c.glows) << int(c.state);
        if (glow) {
            // Compares two channels, not an exact colour, so the shade can change as long as red
            // still outweighs blue.
            EXPECT_EQ(glow->red() > glow->blue(), c.red) << int(c.state);
        }
        const auto hold = CanvasShadowHint::holdMessage(c.state);
        EXPECT_EQ(hold ? hold->width : 0, c.holdWidth) << int(c.state);
    }
    EXPECT_FALSE(CanvasShadowHint::rangeMessage(PreviewRange::inRange));
    EXPECT_EQ(CanvasShadowHint::rangeMessage(PreviewRange::outsideWorkArea)->width, 200);
    EXPECT_EQ(CanvasShadowHint::rangeMessage(PreviewRange::strokedOnRoller)->width, 250);
    EXPECT_EQ(CanvasShadowHint::rangeMessage(PreviewRange::severalOnRoller)->width, 300);
}

TEST(CanvasShadowHint, BlinkTogglesBetweenPaints) {
    // There is no fixture here to do it, and a QWidget needs the application object first.
    test::ensureApp();
    test::TqStatusFixture::set(TqHelper::previewRange, PreviewRange::outsideWorkArea);
    CanvasShadowHint hint;
    hint.resize(800, 400);
    // The hint lies over the canvas, so mouse events have to pass through it.
    EXPECT_TRUE(hint.testAttribute(Qt::WA_TransparentForMouseEvents));
    std::vector<bool> seen;
    // Record the flag over paints until it has changed twice.
    waitUntil([&] {
        // grab() forces a paint, and the flag is noted only when it differs from the last one:
        // paints giving off, off, on, on, off leave three entries, which is two changes.
        hint.grab();
        if (seen.empty() || seen.back() != hint.blink()) seen.push_back(hint.blink());
        return seen.size() >= 3;
    });
    // The wait can also end by running out of time, so the size is checked before the entries are
    // read.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    // The status outlives this test and no TearDown resets it, so it is put back by hand.
    test::TqStatusFixture::set(TqHelper::previewRange, PreviewRange::inRange);
}

}  // namespace
}  // namespace kx

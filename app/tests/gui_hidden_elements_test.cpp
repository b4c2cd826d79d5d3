/*
 * Drives the design page through the GUI to check that an element hidden in the layer panel is
 * left out of the preview frame, the written job, taps, Ctrl+A and Delete. Both tests start the
 * program and then run one shared setup, which drops a drawing, ungroups it, hides one half and
 * stores the page and the two elements in the fixture. One test follows the shown element through
 * preview and engraving, comparing what the simulated engraver received and the job file with the
 * element's bounds. The other works on the canvas alone and ends by showing the hidden element
 * again.
 */
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

#include "app/tests/gui_design_fixture.h"
#include "design/engrave/preview_math.h"
#include "design/layers/engrave_finished_layer.h"
#include "design/workspace/canvas_trigger_widgets.h"

namespace kx::test {
namespace {

// What the user hides with the layer panel's eye stays out of reach on the canvas and out of
// what the engraver does, while the panel keeps it to be shown again.
class GuiHiddenElements : public GuiDesignFixture {
protected:
    // Two squares far apart, dropped as one drawing and ungrouped from its row; nothing is left
    // selected and the right one is hidden with its eye in the layer panel.
    void twoSquaresTheRightOneHidden() {
        // A failed ASSERT here returns from this method only, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE; otherwise a test would go on with page, shown or hidden unset.
        ASSERT_TRUE(svgDir_.isValid());
        const QString svg = svgDir_.filePath(QStringLiteral("two_squares.svg"));
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="70mm" height="16mm" viewBox="0 0 70 16">)"
            R"(<rect x="2" y="2" width="12" height="12" fill="none" stroke="#000" stroke-width="0.5"/>)"
            R"(<rect x="56" y="2" width="12" height="12" fill="none" stroke="#000" stroke-width="0.5"/>)"
            R"(</svg>)");
        // Closing flushes the buffered text to disk before the drop hands over the path.
        file.close();

        click(home()->creationTile());
        ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
        page = designPage();
        settle();
        ASSERT_NO_FATAL_FAILURE(dropOnCanvas(page, svg));
        ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 1u; }));
        CanvasDesignPropertyLayoutWidget* rows = page->designLayout()->propertyLayout();
        // Searched afresh on each call, so no button pointer is kept while the property row
        // changes; null until the button is visible.
        auto ungroup = [&]() -> CanvasIconWidget* {
            for (CanvasIconWidget* button : rows->findChildren<CanvasIconWidget*>())
                if (button->toolTip() == TQModule::ungroup() && button->isVisible()) return button;
            return nullptr;
        };
        // Waits for the row's full height too, so that the click is not aimed at a button that is
        // still moving.
        ASSERT_TRUE(waitUntil(
            [&] { return ungroup() && rows->height() == CanvasDesignPropertyLayoutWidget::panelHeight; }));
        settle();
        clickWhereShown(ungroup());
        ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 2u; }));
        ElementList both = elements().elements();
        // Sorted by left edge, so the test does not rely on the order in which ungrouping lists
        // the squares.
        std::sort(both.begin(), both.end(), [](const ElementPtr& a, const ElementPtr& b) {
            return a->elementsBounds()->left() < b->elementsBounds()->left();
        });
        shown = both.front();
        hidden = both.back();
        ASSERT_GT(hidden->elementsBounds()->left(), shown->elementsBounds()->right());

        const QRectF drawn = shown->elementsBounds()->united(*hidden->elementsBounds());
        // The tap lands one drawing height below the squares, on empty canvas: with a bottom of 22
        // and a height of 12 it goes to y = 34.
        ASSERT_NO_FATAL_FAILURE(tapScene(page, QPointF(drawn.center().x(), drawn.bottom() + drawn.height())));
        ASSERT_TRUE(waitUntil([] { return !elements().isSelectedElement(); }));
        clickWhereShown(page->designLayout()->basicsBar()->findChild<CanvasLayerTriggerWidget*>()->button());
        ASSERT_NO_FATAL_FAILURE(tapRowButton(hidden, &NormalLayerElementItem::visibleButton));
        ASSERT_FALSE(hidden->isVisible());
        settle();
    }

    // A member, so the SVG stays on disk until the test ends.
    QTemporaryDir svgDir_;
    KXCreationPage* page = nullptr;
    ElementPtr shown;
    ElementPtr hidden;
};

TEST_F(GuiHiddenElements, TheFrameAndTheJobCoverOnlyWhatIsShown) {
    startApp();
    // Connected before the design page opens, because preview without an engraver leads to the
    // connect screen instead.
    connectThroughScreen();
    ASSERT_NO_FATAL_FAILURE(twoSquaresTheRightOneHidden());

    // With nothing selected the preview takes every element, and so frames the shown one alone.
    const size_t linesBefore = sim->lines().size();
    PreviewLayer* preview = openPreview(page);
    ASSERT_TRUE(preview);
    EXPECT_EQ(elements().getAllSelectedElement(), ElementList{shown});
    keep(app.get(), QStringLiteral("preview_frames_the_shown_square"));
    // Keeps the last M10001 line sent since the preview was opened. If none was sent, the string
    // stays empty and the search below fails.
    std::string frame;
    const auto lines = sim->lines();
    for (size_t i = linesBefore; i < lines.size(); ++i)
        if (lines[i].rfind("M10001", 0) == 0) frame = lines[i];
    const QList<int> expected = PreviewMath::frameParameters(
        PreviewMode::range, 0, *shown->elementsBounds(),
        PreviewMath::workArea(TqHelper::deviceName, TqHelper::deviceMode), TqHelper::deviceMode);
    // Entries 1 to 4 are the frame's X, Y, W and H; only this part of the command is compared.
    const std::string around = QStringLiteral("X%1 Y%2 W%3 H%4")
                                   .arg(expected[1])
                                   .arg(expected[2])
                                   .arg(expected[3])
                                   .arg(expected[4])
                                   .toStdString();
    EXPECT_NE(frame.find(around), std::string::npos) << frame << " instead of " << around;

    ASSERT_TRUE(preview->nextButton()->isEnabled());
    clickWhereShown(preview->nextButton());
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<EngraveingLayer>() != nullptr; }));
    topDialog()->finishTransition();
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Idle"; })) << sim->state();
    settle();
    EngraveingLayer* layer = topDialogPage<EngraveingLayer>();
    // Read while the layer is still on top, since the finished page has taken its place by the
    // time the file is opened.
    const QString jobFile = layer->machine().jobFilePath();
    ASSERT_NO_FATAL_FAILURE(pressStart(layer));
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<EngraveFinishedLayer>() != nullptr; }, 60000))
        << int(phase());

    // Every move of the job stays over the shown square.
    QFile written(jobFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << jobFile.toStdString();
    const QStringList jobLines = QString::fromUtf8(written.readAll()).split('\n');
    // Bounds are converted to millimetres to be comparable with the X values in the job.
    const double hiddenLeft = PreviewMath::mm(hidden->elementsBounds()->left());
    const double shownRight = PreviewMath::mm(shown->elementsBounds()->right());
    // Captures the X of G0 and G1 lines: "G1 X12.5 Y3" gives 12.5, while a move without an X is
    // skipped.
    const QRegularExpression x(QStringLiteral("^G[01].*X(-?[0-9.]+)"));
    int moves = 0;
    for (const QString& line : jobLines) {
        const auto match = x.match(line);
        if (!match.hasMatch()) continue;
        ++moves;
        EXPECT_LT(match.captured(1).toDouble(), shownRight + 1) << line.toStdString();
    }
    // Without this count, a job with no matching line would pass, as the loop would have checked
    // nothing.
    EXPECT_GT(moves, 4);
    // Shows that the limit used in the loop can tell the squares apart, even with its 1 mm of
    // slack. In the SVG's own coordinates the edges are at 14 and 56, so 15 is well short of 56.
    EXPECT_LT(shownRight + 1, hiddenLeft);
}

TEST_F(GuiHiddenElements, NoTapSelectAllOrDeleteReachesAHiddenElement) {
    startApp();
    ASSERT_NO_FATAL_FAILURE(twoSquaresTheRightOneHidden());
    // Kept as a point because the same spot is tapped twice, once while the square is hidden and
    // once after it is shown again.
    const QPointF hiddenMiddle = hidden->elementsBounds()->center();

    // A tap on its spot finds nothing there.
    ASSERT_NO_FATAL_FAILURE(tapScene(page, hiddenMiddle));
    EXPECT_EQ(elements().selectedElementCount(), 0);

    // Ctrl+A takes the shown square only, and Delete removes it alone.
    QTest::keyClick(app->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([] { return elements().isSelectedElement(); }))
        << "focus on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    settle();
    EXPECT_EQ(elements().getAllSelectedElement(), ElementList{shown});
    QTest::keyClick(app->windowHandle(), Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([] { return elements().elements().size() == 1u; }));
    // The count alone would also be 1 if the wrong square had gone, so the survivor is checked as
    // well.
    EXPECT_EQ(elements().elements().front(), hidden);

    // The panel still lists it, and its eye brings it back within reach. A tap on the canvas may
    // have put the panel away.
    if (!page->designLayout()->layerPanel()->isVisible())
        clickWhereShown(page->designLayout()->basicsBar()->findChild<CanvasLayerTriggerWidget*>()->button());
    ASSERT_NO_FATAL_FAILURE(tapRowButton(hidden, &NormalLayerElementItem::visibleButton));
    ASSERT_TRUE(hidden->isVisible());
    // The counterpart of the first tap: the same point now selects the square, so the earlier miss
    // came from hiding and not from a badly aimed tap.
    ASSERT_NO_FATAL_FAILURE(tapScene(page, hiddenMiddle));
    EXPECT_EQ(elements().getAllSelectedElement(), ElementList{hidden});
}

}  // namespace
}  // namespace kx::test

#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/tests/canvas_picture_support.h"

namespace kx {
namespace {

using test::ShownCanvas;

// A small square that counts its drawings.
class TalliedSquare : public PathElementPainter {
public:
    int paintings = 0;
    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override {
        ++paintings;
        PathElementPainter::onPaintingSelf(canvas, paintMeta);
    }
};

std::shared_ptr<TalliedSquare> tallied(const QRectF& rect) {
    auto element = std::make_shared<TalliedSquare>();
    QPainterPath path;
    path.addRect(QRectF(QPointF(), rect.size()));
    element->path = path;
    PaintProperty property;
    property.initWith(rect);
    element->setPaintProperty(property);
    return element;
}

// Many loose squares in the middle of the view, one across its right edge and one beyond it.
struct LooseCanvas {
    ShownCanvas s;
    std::vector<std::shared_ptr<TalliedSquare>> middle;
    std::shared_ptr<TalliedSquare> edge;
    std::shared_ptr<TalliedSquare> away;

    LooseCanvas() {
        const CanvasViewBox& box = s.canvas.canvasViewBox();
        ElementList all;
        for (int i = 0; i < 300; ++i) {
            middle.push_back(
                tallied(box.toSceneRect(QRectF(120 + (i % 20) * 20, 100 + (i / 20) * 16, 8, 6))));
            all.push_back(middle.back());
        }
        edge = tallied(box.toSceneRect(QRectF(600, 200, 30, 20)));
        away = tallied(box.toSceneRect(QRectF(900, 200, 10, 10)));
        all.push_back(edge);
        all.push_back(away);
        s.elements().resetElementList(all);
    }
    std::vector<std::shared_ptr<TalliedSquare>> squares() const {
        auto all = middle;
        all.push_back(edge);
        all.push_back(away);
        return all;
    }
    void forget() {
        for (const auto& square : squares()) square->paintings = 0;
    }
    // A scene step that moves a square by the given view pixels.
    Matrix4 byView(double dx, double dy) {
        const double scale = s.canvas.canvasViewBox().scaleX();
        return Matrix4::translation(dx / scale, dy / scale);
    }
};

// Whatever changed, a frame draws each element that meets the view once, and once more when selected;
// a repaint of the edges (the preview's glow) draws only what lies under them.
TEST(LooseElements, AFrameDrawsWhatMeetsTheRepaintedPartsAfterEveryChange) {
    struct Case {
        const char* name;
        std::function<void(LooseCanvas&)> change;
    };
    const std::vector<Case> cases{
        {"as placed", [](LooseCanvas&) {}},
        {"all selected",
         [](LooseCanvas& c) { c.s.elements().resetSelectElement(c.s.elements().elements()); }},
        {"one moved out of the view",
         [](LooseCanvas& c) { c.middle[7]->translateElement(c.byView(1000, 0)); }},
        {"the one beyond moved in", [](LooseCanvas& c) { c.away->translateElement(c.byView(-600, 100)); }},
        {"the one beyond moved in while all are selected",
         [](LooseCanvas& c) {
             c.s.elements().resetSelectElement(c.s.elements().elements());
             c.away->translateElement(c.byView(-600, 100));
         }},
        {"one hidden", [](LooseCanvas& c) { c.middle[3]->setIsVisible(false); }},
        {"one hidden and shown again",
         [](LooseCanvas& c) {
             c.middle[3]->setIsVisible(false);
             c.s.widget.repaint();
             c.middle[3]->setIsVisible(true);
         }},
        {"one added in the middle",
         [](LooseCanvas& c) {
             c.middle.push_back(tallied(c.s.canvas.canvasViewBox().toSceneRect(QRectF(300, 380, 8, 6))));
             // Added as a paste adds it, without moving the view.
             c.s.elements().replaceElementList({}, {c.middle.back()});
         }},
        {"one removed", [](LooseCanvas& c) { c.s.elements().removeElementList({c.middle[5]}); }},
        {"one removed and the removal undone",
         [](LooseCanvas& c) {
             c.s.elements().removeElementList({c.middle[5]});
             c.s.widget.repaint();
             c.s.canvas.canvasUndoManager().undo();
         }},
        {"a few selected, then moved with the selection",
         [](LooseCanvas& c) {
             c.s.elements().resetSelectElement({c.middle[0], c.middle[1], c.away});
             c.s.elements().elementSelectComponent()->translateElement(c.byView(-500, 0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LooseCanvas loose;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&loose.s.widget));
        loose.s.widget.repaint();
        c.change(loose);
        ASSERT_TRUE(loose.s.settle());
        loose.forget();
        loose.s.widget.repaint();
        const QRectF visible = loose.s.canvas.canvasViewBox().canvasVisibleBounds();
        auto& elements = loose.s.elements();
        const auto& list = elements.elements();
        const auto squares = loose.squares();
        for (size_t i = 0; i < squares.size(); ++i) {
            const auto& square = squares[i];
            const bool listed = std::find(list.begin(), list.end(), square) != list.end();
            const bool meets =
                listed && square->isShownOnCanvas() && square->elementsBounds()->intersects(visible);
            const int expected = meets ? (elements.isElementSelected(square) ? 2 : 1) : 0;
            EXPECT_EQ(square->paintings, expected) << "square " << i;
        }

        loose.forget();
        const QRect r = loose.s.widget.rect();
        loose.s.widget.repaint(QRegion(r) - QRegion(r.adjusted(15, 15, -15, -15)));
        for (size_t i = 0; i < loose.middle.size(); ++i) EXPECT_EQ(loose.middle[i]->paintings, 0) << i;
        EXPECT_GT(loose.edge->paintings, 0);
    }
}

}  // namespace
}  // namespace kx

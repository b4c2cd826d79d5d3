// The picture filter panel's visit as one undo step, on the real design page: its change is taken
// back by an undo pressed while it shows, kept for the element it edits whatever is selected when
// it closes, and a filter still running as it closes is run again when the step is put back.
#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/tests/creation_page_fixture.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "project/bean/element_kind.h"
#include "project/element/kx_image_element.h"
#include "project/tests/fake_native_image_handle.h"
#include "test_support/wait_until.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/tile/tile_mixin.h"

namespace kx {
namespace {

// Adds user-like actions to the page fixture: each helper finds its target, waits until it can be
// hit and sends a mouse event. An ASSERT inside a helper ends only that helper, so after a failed
// click the test itself runs on and may report further failures.
class PicturePanelStepsTest : public test::CreationPageFixture {
protected:
    void SetUp() override {
        // The design's own rows and panel, not placeholders.
        host.realScreens = true;
        CreationPageFixture::SetUp();
    }
    void TearDown() override {
        // Drops the pointer while `native` still exists, as members of this class are destroyed
        // before those of the base fixture.
        product().nativeApi = nullptr;
        CreationPageFixture::TearDown();
    }

    // A grey picture on the given filter, filtered once, selected alone.
    std::shared_ptr<KXImageElement> addPicture(qint64 filter) {
        auto element = std::make_shared<KXImageElement>();
        element->originalImage = QImage(4, 4, QImage::Format_RGBA8888);
        element->originalImage.fill(Qt::gray);
        ElementBean bean;
        bean.mtype = ElementKind::bitmap;
        bean.width = 4;
        bean.height = 4;
        bean.imageFilter = filter;
        element->initElementFromBean(bean);
        // Starts the filter set in the bean: with the fake library in place and filter 5, one call
        // is already pending when addPicture() returns. Callers therefore wait for isFiltering()
        // to clear before relying on the picture.
        element->parseDataFromBean({.parseCacheData = true, .nativeApi = product().nativeApi});
        elements().addElement(element);
        return element;
    }

    CanvasDesignLayoutWidget& layout() { return *page->designLayout(); }

    // Clicks the widget where the window shows it, once nothing lies over it.
    void clickShown(const std::function<QWidget*()>& find) {
        QPoint inWindow;
        QWidget* target = nullptr;
        QWidget* widget = nullptr;
        // The lookup runs again on every pass, so a widget created or replaced while the page
        // settles is still found. That is why a function is passed and not a pointer.
        ASSERT_TRUE(waitUntil([&] {
            widget = find();
            if (!widget || !widget->isVisible()) return false;
            // Walks outwards through all ancestors, so nested scroll areas each bring the widget
            // into view before its position is mapped.
            for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget())
                if (auto* scroll = qobject_cast<QScrollArea*>(p)) scroll->ensureWidgetVisible(widget, 8, 0);
            // Aims at half the width and a third of the height, in window coordinates: a 60 by 90
            // widget is hit at 30,30 from its corner.
            inWindow = widget->mapTo(window.get(), QPoint(widget->width() / 2, widget->height() / 3));
            target = window->childAt(inWindow);
            // childAt() gives the innermost widget at that point. If it is neither the wanted
            // widget nor inside it, something lies on top and the wait goes on.
            return target && (target == widget || widget->isAncestorOf(target));
        }));
        // The event goes to the child really found there, in that child's own coordinates.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window.get(), inWindow));
    }
    void clickTile(const QString& tooltip) {
        clickShown([&]() -> QWidget* {
            for (auto* icon : layout().propertyLayout()->findChildren<CanvasIconWidget*>())
                if (icon->isVisible() && icon->toolTip() == tooltip) return icon;
            return nullptr;
        });
    }
    void clickSwitch() {
        clickShown([&]() -> QWidget* {
            return layout().filterCard() ? layout().filterCard()->findChild<RSwitch*>() : nullptr;
        });
    }
    bool panelShows() { return layout().filterCard() && layout().filterCard()->isVisible(); }
    void openPanel(const QString& tooltip) {
        clickTile(tooltip);
        ASSERT_TRUE(waitUntil([&] { return panelShows(); }));
    }
    void tapElement(const ElementPtr& element) {
        const QPointF at = delegate().canvasViewBox().toViewPoint(element->elementsBounds()->center());
        QTest::mouseClick(page->canvasWidget(), Qt::LeftButton, {}, at.toPoint());
        // Waits for this very element, so a click that landed on another one fails here.
        ASSERT_TRUE(waitUntil([&] { return elements().selectedElement() == element; }));
    }
    size_t steps() { return delegate().canvasUndoManager().undoList().size(); }

    test::FakeNativeImageHandle native;
};

TEST_F(PicturePanelStepsTest, AnUndoWhileThePanelShowsTakesBackThePanelsChange) {
    auto picture = addPicture(3);
    ASSERT_TRUE(waitUntil([&] { return !picture->isFiltering(); }));
    tapElement(picture);
    focusCanvas();
    // Makes an ordinary step before the panel opens, so the test can tell whether the undo reaches
    // too far back.
    key(Qt::Key_Right);
    const double movedLeft = *picture->elementBean()->left;
    const size_t before = steps();

    openPanel(TQModule::blackWhite());
    // Opening the panel has already changed the filter from 3 to 1, so the visit covers two
    // changes once the switch is clicked.
    ASSERT_EQ(picture->elementBean()->imageFilter, 1);
    clickSwitch();
    ASSERT_TRUE(picture->elementBean()->inverse);
    focusCanvas();
    // One press has to take back both the filter and the inversion and close the panel, leaving
    // the arrow-key move done.
    key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !panelShows(); }));
    EXPECT_EQ(picture->elementBean()->imageFilter, 3);
    EXPECT_FALSE(picture->elementBean()->inverse);
    EXPECT_EQ(*picture->elementBean()->left, movedLeft) << "the step before the panel stays done";
    EXPECT_EQ(steps(), before);

    key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(picture->elementBean()->imageFilter, 1);
    EXPECT_TRUE(picture->elementBean()->inverse);
}

TEST_F(PicturePanelStepsTest, ThePanelsStepCoversItsElementWhateverIsSelectedAtTheClose) {
    struct Case {
        const char* name;
        std::vector<Qt::Key> meanwhile;  // each with Ctrl
    };
    const Case cases[] = {{"select all", {Qt::Key_A}}, {"copy and paste", {Qt::Key_C, Qt::Key_V}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProduct();
        // Gives "select all" a second element; with the picture alone the selection would not
        // change.
        addRect(80, 80);
        auto picture = addPicture(3);
        ASSERT_TRUE(waitUntil([&] { return !picture->isFiltering(); }));
        tapElement(picture);
        openPanel(TQModule::blackWhite());
        clickSwitch();
        ASSERT_TRUE(picture->elementBean()->inverse);
        focusCanvas();
        for (Qt::Key k : c.meanwhile) key(k, Qt::ControlModifier);
        ASSERT_NE(elements().selectedElement(), picture);
        // Closed as a change of panel closes it (a press on the canvas would also move what it hits).
        const size_t before = steps();
        controller().setIsShowImageFilter(0);
        ASSERT_TRUE(waitUntil([&] { return !panelShows(); }));
        ASSERT_EQ(steps(), before + 1);
        focusCanvas();

        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(picture->elementBean()->imageFilter, 3);
        EXPECT_FALSE(picture->elementBean()->inverse);
        key(Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(picture->elementBean()->imageFilter, 1);
        EXPECT_TRUE(picture->elementBean()->inverse);
        // Lets a filter started by the redo finish before the next case resets the product.
        ASSERT_TRUE(waitUntil([&] { return !picture->isFiltering(); }));
    }
}

TEST_F(PicturePanelStepsTest, AFilterStillRunningAtTheCloseRunsAgainWhenTheStepIsPutBack) {
    // Set before addPicture(), which hands it to the element. The fake keeps each call in
    // `pending` until answer() is given its index and a colour, so the test decides when a filter
    // ends.
    product().nativeApi = &native;
    auto picture = addPicture(5);
    ASSERT_EQ(native.pending.size(), 1u);
    native.answer(0, Qt::black);
    ASSERT_TRUE(waitUntil([&] { return !picture->isFiltering(); }));
    // The two answers differ in colour, black for the plain picture and white for the inverted
    // one, so a single pixel tells which result is showing.
    ASSERT_EQ(picture->image.pixelColor(0, 0), QColor(Qt::black));
    tapElement(picture);

    openPanel(TQModule::dithering());
    clickSwitch();
    ASSERT_EQ(native.pending.size(), 2u);
    ASSERT_TRUE(picture->isFiltering());
    // Closed by its own tile while the inverted picture is still being made.
    clickTile(TQModule::dithering());
    ASSERT_TRUE(waitUntil([&] { return !panelShows(); }));
    // The result arrives only after the panel has closed, so it did not exist yet when the visit
    // ended.
    native.answer(1, Qt::white);
    ASSERT_TRUE(waitUntil([&] { return !picture->isFiltering(); }));
    ASSERT_EQ(picture->image.pixelColor(0, 0), QColor(Qt::white));

    focusCanvas();
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(picture->elementBean()->inverse);
    // Checked without waiting, as the undo starts no filter: the call count is 2 before it and
    // reaches 3 only with the redo.
    EXPECT_EQ(picture->image.pixelColor(0, 0), QColor(Qt::black)) << "the picture the record makes";

    key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(picture->elementBean()->inverse);
    ASSERT_EQ(native.pending.size(), 3u) << "the redo filters the picture again";
    // The logged arguments show that the repeated call uses the inversion the redo has just put
    // back.
    EXPECT_TRUE(native.calls.back().contains(QStringLiteral("inv=1"))) << native.calls.back().toStdString();
    native.answer(2, Qt::white);
    ASSERT_TRUE(waitUntil([&] { return !picture->isFiltering(); }));
    EXPECT_EQ(picture->image.pixelColor(0, 0), QColor(Qt::white));
}

}  // namespace
}  // namespace kx

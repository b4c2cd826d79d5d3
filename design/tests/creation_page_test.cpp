/*
 * Drives the creation page in a shown window with keys, clicks and pointer events, and reads the
 * results from the element list, the saved project file, the panels and a few counters. The
 * elements belong to the product rather than to the page, so they outlive a window that is
 * destroyed and opened again. Keys act only while the canvas has the focus, so tests focus it
 * before typing. Saves and several view changes finish after the call that starts them, which is
 * why results are waited for before they are checked. LargeGroupTest adds a measuring harness on
 * top, which counts display reads and record writes per action.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <atomic>

#include "canvas/core/canvas_axis_manager.h"
#include "canvas/core/canvas_paint_manager.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_select_component.h"
#include "design/content/canvas_design_layer_widget.h"
#include "design/engrave/engrave_type.h"
#include "design/tests/creation_page_fixture.h"
#include "design/tests/workspace_test_support.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "design/workspace/kx_creation_page.h"
#include "device/tests/tq_status_fixture.h"
#include "foundation/store/core_keys.h"
#include "foundation/touch/pointer_event.h"
#include "foundation/units/display_metrics.h"
#include "project/bean/bean_json.h"
#include "project/bean/element_kind.h"
#include "project/element/kx_image_element.h"
#include "project/io/canvas_folder_project.h"
#include "project/native/tq_native_image_handle.h"
#include "project/product/tq_canvas_keys.h"
#include "project/tests/fake_native_image_handle.h"
#include "test_support/wait_until.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {
namespace {

using test::mmRect;

class CreationPageTest : public test::CreationPageFixture {};

TEST_F(CreationPageTest, SaveAndPreviewNeedElements) {
    // The buttons are checked straight after each change with no wait, so their state has to
    // follow the element list before addRect returns.
    EXPECT_FALSE(page->saveButton()->isEnabled());
    EXPECT_FALSE(page->previewButton()->isEnabled());
    addRect(10, 10);
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_TRUE(page->previewButton()->isEnabled());
    EXPECT_EQ(coreKeys().currentRoute(), QStringLiteral("creation"));
    // Without the native library the page still works.
    EXPECT_EQ(product().nativeApi, nullptr);
}

TEST_F(CreationPageTest, SaveActsOnlyOnAChange) {
    addRect(10, 10);
    ASSERT_TRUE(delegate().isElementListChanged);
    // The future is kept instead of waited for, so that the next call meets a save that has not
    // been waited for yet.
    const QFuture<void> first = page->saveDelegate();
    // A second press while the first save runs on the same canvas adds nothing.
    EXPECT_TRUE(page->saveDelegate().isFinished());
    ASSERT_TRUE(waitForFuture(first));
    const QString projectFile =
        QDir(*product().canvasProject().projectPath).filePath(CanvasFolderProject::kProjectFile);
    ASSERT_TRUE(QFile::exists(projectFile));
    EXPECT_FALSE(delegate().isElementListChanged);
    // Deleting the file makes a needless write visible: with the change mark cleared, the third
    // save has to finish without bringing the file back.
    QFile::remove(projectFile);
    ASSERT_TRUE(waitForFuture(page->saveDelegate()));
    EXPECT_FALSE(QFile::exists(projectFile));
}

TEST_F(CreationPageTest, IdleSavesUnlessThePreviewShows) {
    addRect(10, 10);
    controller().setIsShowPreviewPanel(1);
    ASSERT_TRUE(waitForFuture(page->autoSave()));
    // The project bean is filled by a save, so an empty one shows that this call finished without
    // saving.
    EXPECT_FALSE(product().canvasProject().projectBean.has_value());
    // The change stays marked, for the next save to write: here the idle event after the preview.
    EXPECT_TRUE(delegate().isElementListChanged);
    controller().setIsShowPreviewPanel(0);
    ASSERT_TRUE(waitForFuture(page->autoSave()));
    EXPECT_TRUE(product().canvasProject().projectBean.has_value());
    EXPECT_FALSE(delegate().isElementListChanged);
}

TEST_F(CreationPageTest, AChangeWhileTheIdleSaveWritesKeepsTheMarksAndTheExitSavesIt) {
    addRect(10, 10);
    CanvasFolderProject& project = product().canvasProject();
    // Atomic, so that the hook may set it from another thread while waitUntil polls it here.
    std::atomic<bool> writing = false;
    // The assignment both raises the flag and yields true as the hook's result. The hook refers to
    // a local variable, so the saves have to end before this body returns.
    project.beforePictureWrite = [&](const QString&) { return writing = true; };
    addPicture();
    const QFuture<void> saving = page->autoSave();
    // The second condition ends the wait at once if the save finishes without calling the hook,
    // instead of running into the timeout.
    ASSERT_TRUE(waitUntil([&] { return writing || saving.isFinished(); }));
    addRect(30, 10);
    ASSERT_TRUE(waitForFuture(saving));
    // The save wrote the canvas before the change; the marks stand for the change.
    EXPECT_TRUE(delegate().isElementListChanged);
    // Two records: the rectangle at 10 and the picture. The rectangle at 30 came after the save
    // had taken its copy of the canvas, so it is missing from the file.
    ASSERT_EQ(savedRecordCount(), 2);

    // Leaving the program while a save runs: the change is on disk when the exit save answers.
    addRect(50, 10);
    // This save starts with four elements on the canvas, and the rectangle at 70 is added behind
    // its back.
    const QFuture<void> idle = page->autoSave();
    addRect(70, 10);
    ASSERT_TRUE(exitSave());
    // Five records: the picture and the rectangles at 10, 30, 50 and 70.
    EXPECT_EQ(savedRecordCount(), 5);
    EXPECT_FALSE(delegate().isElementListChanged);
    ASSERT_TRUE(waitForFuture(idle));
    // Counted again once the idle save has ended, because its older copy with four elements must
    // not land on top of the newer file.
    EXPECT_EQ(savedRecordCount(), 5);
}

// Closing the program while a picture's new filter still runs stores the change: the record's
// change is known at once, not when the filter answers.
TEST_F(CreationPageTest, AChangeWhoseFilterStillRunsIsStoredByTheExitSave) {
    auto photo = std::make_shared<KXImageElement>();
    photo->originalImage = QImage(6, 3, QImage::Format_RGBA8888);
    photo->originalImage.fill(Qt::gray);
    ElementBean bean;
    bean.mtype = ElementKind::bitmap;
    bean.width = 6;
    bean.height = 3;
    bean.imageFilter = 4;  // the print filter, which the library runs
    photo->initElementFromBean(bean);
    elements().addElement(photo);
    // The image is made after the element is added. Waiting for it leaves the threshold change
    // below as the only work in flight.
    ASSERT_TRUE(waitUntil([&] { return !photo->image.isNull(); }));
    ASSERT_TRUE(exitSave());
    // Both marks are clear here, so whatever the second exit save writes comes from the threshold
    // change alone.
    ASSERT_FALSE(delegate().isElementPropertyChanged || delegate().isElementListChanged);

    // The fake keeps each request in its pending list until answer() is called, which holds the
    // filter open for as long as the test needs.
    test::FakeNativeImageHandle native;
    const QFuture<void> change = photo->wrapChangeElementBeanAction(
        [](ElementBean& b) { b.printsThreshold = 20; }, {.parseCacheData = true, .nativeApi = &native});
    // One request waiting and an unfinished future together prove that the exit save below runs in
    // the middle of the filter.
    ASSERT_EQ(native.pending.size(), 1u);
    ASSERT_FALSE(change.isFinished());
    ASSERT_TRUE(exitSave());
    QFile file(QDir(*product().canvasProject().projectPath).filePath(CanvasFolderProject::kProjectFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto stored = ProjectBean::fromJson(BeanJson::parse(file.readAll(), ProjectBean::kRecordName));
    ASSERT_TRUE(stored.data);
    const QList<ElementBean> records = BeanJson::listFromJsonText<ElementBean>(*stored.data);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].printsThreshold, 20);

    // Answered only after the file was checked. The change must finish before the body ends, since
    // it was given a pointer to the local fake.
    native.answer(0, Qt::black);
    ASSERT_TRUE(waitForFuture(change));
}

TEST_F(CreationPageTest, HotKeysNeverActWhileTextIsTyped) {
    addRect(10, 10);
    input->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(HotKeyManager::isTextInputFocused());
    // The list mixes keys that would remove the rectangle with one that would move it, so both the
    // element count and the left edge are checked afterwards.
    for (auto [k, m] :
         {std::pair{Qt::Key_X, Qt::ControlModifier}, std::pair{Qt::Key_A, Qt::ControlModifier},
          std::pair{Qt::Key_Delete, Qt::NoModifier}, std::pair{Qt::Key_Backspace, Qt::NoModifier},
          std::pair{Qt::Key_Left, Qt::NoModifier}, std::pair{Qt::Key_Z, Qt::ControlModifier}}) {
        key(k, m);
    }
    EXPECT_EQ(elements().elements().size(), 1u);
    EXPECT_NEAR(test::mmOf(elements().elements().front()->elementsBounds()->left()), 10, 1e-9);

    // The counter-check: the same cut works once the canvas has the focus, so the keys above were
    // held back by the text input. Nothing is selected by hand, as a newly added element is
    // already the selection.
    focusCanvas();
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(elements().elements().empty());
}

TEST_F(CreationPageTest, HotKeysNeverActBehindADialog) {
    addRect(10, 10);
    focusCanvas();
    auto* route = DialogExtension::showWidgetDialog(page, new QLabel(QStringLiteral("busy")));
    ASSERT_TRUE(DialogHost::isDialogOpen(page));
    // The canvas had the focus and the rectangle was selected before the dialog opened, so only
    // the open dialog can stop these two keys.
    key(Qt::Key_Delete);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(elements().elements().size(), 1u);
    route->complete();
    // The dialog leaves with a transition; wait for it to be gone and the canvas to have the keys.
    ASSERT_TRUE(kx::waitUntil([&] { return !DialogHost::isDialogOpen(page); }));
    focusCanvas();
    key(Qt::Key_Delete);
    EXPECT_TRUE(elements().elements().empty());
}

TEST_F(CreationPageTest, ArrowsMoveByOneUnitAndRespectTheKeyboardSwitch) {
    auto element = addRect(10, 10);
    focusCanvas();
    // One press right takes the left edge from 10 to 11 mm, and two presses down take the top from
    // 10 to 12 mm.
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_NEAR(test::mmOf(element->elementsBounds()->left()), 11, 1e-6);
    EXPECT_NEAR(test::mmOf(element->elementsBounds()->top()), 12, 1e-6);
    // The selection frame is kept apart from the element, so it has to move along with it exactly.
    EXPECT_EQ(*elements().canvasElementControlManager().selectBounds(), *element->elementsBounds());
    // A number input with focus turns keyboard editing off.
    delegate().enableKeyboardEdit = false;
    key(Qt::Key_Left);
    key(Qt::Key_Delete);
    EXPECT_NEAR(test::mmOf(element->elementsBounds()->left()), 11, 1e-6);
    EXPECT_EQ(elements().elements().size(), 1u);
    // Undo and paste are not editing keys.
    key(Qt::Key_Z, Qt::ControlModifier);
    // The top goes from 12 back to 11 and not to 10: each arrow press is an undo step of its own.
    EXPECT_NEAR(test::mmOf(element->elementsBounds()->top()), 11, 1e-6);
}

// A rectangle that counts how often its record is written.
struct CountingRect : KXPathElement {
    // Set back to zero by costOf before each measured action, so writes made while the group is
    // built do not count.
    int writes = 0;
    void savePropertyToBean() override {
        ++writes;
        KXPathElement::savePropertyToBean();
    }
};

// One group of many small rectangles, selected.
class LargeGroupTest : public CreationPageTest {
protected:
    // Fills a grid of 25 columns and 20 rows. A cost that grows with the number of members stands
    // out clearly at this size.
    static constexpr int kMembers = 500;

    void SetUp() override {
        CreationPageTest::SetUp();
        ElementList list;
        for (int i = 0; i < kMembers; ++i) {
            ElementBean bean;
            bean.mtype = ElementKind::rectangle;
            // Column and row come from the index: member 37 has 37 % 25 = 12 and 37 / 25 = 1, so
            // its left is 22 and its top 11.
            bean.left = 10 + i % 25;
            bean.top = 10 + i / 25;
            bean.width = 1;
            bean.height = 1;
            auto member = std::make_shared<CountingRect>();
            member->initElementFromBean(bean);
            // The same object goes into both lists. The canvas works on the general list, while
            // this one keeps the concrete type and with it the write counter.
            members.push_back(member);
            list.push_back(member);
        }
        elements().addElementList(list);
        elements().groupElement(list);
        ASSERT_TRUE(elements().isSelectedElement());
        focusCanvas();
    }

    // A key handed to the window's event filters at once: running the event loop as a typed key
    // does would also count frames and timers due meanwhile on a loaded machine, none of them part
    // of the action.
    void sendKey(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // sendEvent delivers before it returns and does not take ownership, so the events can live
        // on the stack and the handlers have run when sendKey ends.
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QCoreApplication::sendEvent(window->windowHandle(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, modifiers);
        QCoreApplication::sendEvent(window->windowHandle(), &release);
    }

    // JSON text in member order lets two states be compared exactly, where a check of coordinates
    // would need a tolerance.
    QStringList records() const {
        QStringList out;
        for (const auto& m : members) out << BeanJson::toJsonText(*m->elementBean());
        return out;
    }
    // What one action costs: reads of the display not covered by a pin, and how many members'
    // records were not written from their geometry exactly `writes` times.
    struct Cost {
        int reads;
        // Despite its name it is measured against the figure passed to costOf: with a figure of 0
        // it counts the members that were written at all.
        int notOnce;
    };
    // Zeroes the member counters, runs the action and returns differences, so earlier work does
    // not show. If the display counter goes from 7 to 8, reads is 1. Each member whose count
    // differs from the expected one adds 1 to notOnce, so 0 means that all of them match.
    Cost costOf(const std::function<void()>& action, int writes = 1) {
        for (const auto& m : members) m->writes = 0;
        const int before = DisplayMetrics::unpinnedRatioReads();
        action();
        int notOnce = 0;
        for (const auto& m : members) notOnce += m->writes != writes;
        return {DisplayMetrics::unpinnedRatioReads() - before, notOnce};
    }
    // The group moves as a whole, so its first member is enough to tell where it stands.
    double leftOfFirst() const { return *members.front()->elementBean()->left; }
    // The middle of the group on the canvas, away from the handles at its corners.
    QPointF groupCentre() {
        return delegate().canvasViewBox().toViewPoint(
            elements().selectedElement()->elementsBounds()->center());
    }

    std::vector<std::shared_ptr<CountingRect>> members;
};

TEST_F(LargeGroupTest, AKeyReadsTheDisplayOnceAndWritesEachRecordOnce) {
    const QStringList start = records();
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double left;
        // A move writes each record from its geometry; undo and redo put the records of their step
        // back as they were kept, without deriving them again.
        int writes;
    };
    // The order matters, as each case starts where the one before ended: the left edge goes 10,
    // 11, 10, 11, 10. The last undo returns to the start, which the comparison after the loop
    // relies on.
    const Case cases[] = {
        {"arrow move", Qt::Key_Right, Qt::NoModifier, 11, 1},
        {"undo", Qt::Key_Z, Qt::ControlModifier, 10, 0},
        {"redo", Qt::Key_R, Qt::ControlModifier, 11, 0},
        {"undo again", Qt::Key_Z, Qt::ControlModifier, 10, 0},
    };
    for (const auto& c : cases) {
        const Cost cost = costOf([&] { sendKey(c.key, c.modifiers); }, c.writes);
        EXPECT_LE(cost.reads, 1) << c.name;
        EXPECT_EQ(cost.notOnce, 0) << c.name;
        EXPECT_NEAR(leftOfFirst(), c.left, 1e-9) << c.name;
    }
    // Undo gives back the records as they were, to the last digit.
    EXPECT_EQ(records(), start);
}

TEST_F(LargeGroupTest, EveryDragStepReadsTheDisplayOnceAndWritesEachRecordOnce) {
    // Through the canvas's pointer entry, which every mouse and touch event of the widget reaches.
    quint64 now = 1000;
    QPointF at = groupCentre();
    const auto send = [&](PointerEvent::Kind kind) {
        // Each event gets a time 16 later than the one before: 1016 for the press, 1032 for the
        // first move.
        now += 16;
        PointerEvent event = PointerEvent::make(kind, 1, at, now, PointerEvent::DeviceKind::mouse);
        // On release the button is no longer held, so that event carries none.
        if (kind != PointerEvent::Kind::up) event.buttons = Qt::LeftButton;
        delegate().handleEvent(event);
    };
    send(PointerEvent::Kind::down);
    // The first move only leaves the tap's slop.
    at += QPointF(40, 0);
    send(PointerEvent::Kind::move);
    // Taken after the slop has been left, so the final comparison covers only the three measured
    // steps.
    const double startLeft = leftOfFirst();
    for (int step = 1; step <= 3; ++step) {
        at += QPointF(40, 0);
        // Each step is measured by itself, so an extra read or write in one of them cannot be
        // hidden by the others.
        const Cost cost = costOf([&] { send(PointerEvent::Kind::move); });
        EXPECT_LE(cost.reads, 1) << "step " << step;
        EXPECT_EQ(cost.notOnce, 0) << "step " << step;
    }
    send(PointerEvent::Kind::up);
    // Only the direction is checked, since the distance in the record also depends on the scale of
    // the view.
    EXPECT_GT(leftOfFirst(), startLeft);
}

TEST_F(LargeGroupTest, PasteReadsTheDisplayOnce) {
    // The copy is not measured, so it can go through the event loop as a typed key. Only the paste
    // has to be sent directly.
    key(Qt::Key_C, Qt::ControlModifier);
    const std::size_t before = elements().elements().size();
    const Cost cost = costOf([&] { sendKey(Qt::Key_V, Qt::ControlModifier); });
    EXPECT_LE(cost.reads, 1);
    // A group counts as one element of the canvas, so pasting its 500 members adds just one.
    EXPECT_EQ(elements().elements().size(), before + 1);
}

TEST_F(CreationPageTest, CutAndPasteRestoreCopiesAtTheirPlaces) {
    addRect(10, 10);
    addRect(30, 10);
    focusCanvas();
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(elements().selectedElementCount(), 2);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(elements().elements().empty());
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(elements().elements().size(), 2u);
    EXPECT_NEAR(test::mmOf(elements().elements()[0]->elementsBounds()->left()), 10, 1e-6);
    EXPECT_NEAR(test::mmOf(elements().elements()[1]->elementsBounds()->left()), 30, 1e-6);
    EXPECT_EQ(elements().selectedElementCount(), 2);
    // The second paste shows that the first one did not use up what was cut.
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(elements().elements().size(), 4u);
}

TEST_F(CreationPageTest, ReopeningThePageKeepsOneSetOfHotKeys) {
    addRect(10, 10);
    // Destroying the window destroys the page in it, which has to take its hot keys out of the
    // shared manager.
    window.reset();
    EXPECT_EQ(HotKeyManager::instance().registeredCount(), 0);
    openPage();
    // Opening over a live page: the old window is destroyed before the new page is built, so the
    // two sets of hot keys never overlap.
    openPage();
    EXPECT_EQ(HotKeyManager::instance().registeredCount(), 13);
    focusCanvas();
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    // One original and one copy. With a second set of hot keys still bound, a single press could
    // paste twice and leave three.
    EXPECT_EQ(elements().elements().size(), 2u);
}

TEST_F(CreationPageTest, PreviewIsRoutedByTheEngraversState) {
    addRect(10, 10);
    int connects = 0, layers = 0;
    host.onConnectDevice = [&](QWidget*) {
        ++connects;
        return test::doneFuture();
    };
    host.onOpenEngraveingLayer = [&](KXProduct&, QWidget*) { ++layers; };
    host.onInputObjectSize = [](QWidget*) { return QtFuture::makeReadyFuture(std::optional<int>(120)); };

    connectState = DeviceConnectState::disconnect;
    test::TqStatusFixture::set(TqHelper::deviceName, QStringLiteral("LaserM12 x"));
    page->previewLayout();
    EXPECT_EQ(connects, 1);
    // Without a connection the press asks for one and leaves the preview closed.
    EXPECT_EQ(controller().getIsShowPreviewPanel(), 0);
    // The limit is held in dp, so 80 mm is converted before comparing. It is polled because it
    // need not be set by the time previewLayout returns.
    EXPECT_TRUE(waitUntil([&] {
        return delegate().canvasPaintManager().axisManager().limitWidth() == UnitNumEx::toDpFromMm(80);
    }));

    connectState = DeviceConnectState::connected;
    // With an engraving under way or on hold, the press opens the engraving layer instead of the
    // preview and notes which of the two cases it joined. Over both rounds the layer opens twice.
    for (auto [state, type] : {std::pair{DeviceState::DEVICE_STATE_ENGRAVE, EngraveType::joinRunning},
                               std::pair{DeviceState::DEVICE_STATE_HOLD_ENGRAVE, EngraveType::joinHeld}}) {
        test::TqStatusFixture::set(TqHelper::deviceState, state);
        page->previewLayout();
        EXPECT_EQ(tqCanvasKeys.engraveType(), int(type));
    }
    EXPECT_EQ(layers, 2);
    EXPECT_EQ(controller().getIsShowPreviewPanel(), 0);

    test::TqStatusFixture::set(TqHelper::deviceState, DeviceState::DEVICE_STATE_IDLE);
    test::TqStatusFixture::set(TqHelper::deviceMode, DeviceMode::DEVICE_MODE_Y_ROLLER2);
    page->previewLayout();
    EXPECT_TRUE(waitUntil([&] { return controller().getIsShowPreviewPanel() == 1; }));
    // The second value is the object size that the host callback answered with. The panel opens
    // only after that answer, hence the wait above.
    EXPECT_EQ(lastSent(CommandType::ACTION_ENGRAVE_XY_MODE), (QList<int>{2, 120}));

    // Closed first, or the check below would pass on the panel left open by the previous step.
    controller().setIsShowPreviewPanel(0);
    test::TqStatusFixture::set(TqHelper::deviceMode, DeviceMode::DEVICE_MODE_Y_ROLLER1);
    page->previewLayout();
    EXPECT_EQ(controller().getIsShowPreviewPanel(), 1);
    // The count stays at 1 from the step before: this mode opens the preview without asking for a
    // size or sending the command.
    EXPECT_EQ(countSent(CommandType::ACTION_ENGRAVE_XY_MODE), 1);
}

TEST_F(CreationPageTest, CornerClickResetsZoomAndPan) {
    auto& viewBox = delegate().canvasViewBox();
    Matrix4 moved;
    // Scales both axes by 2 and shifts x by 50, so a point at x = 10 is drawn at 2 * 10 + 50 = 70.
    // Both parts have to be gone for the matrix to be the identity again.
    moved(0, 0) = 2;
    moved(1, 1) = 2;
    moved(0, 3) = 50;
    viewBox.changeMatrix(moved, false);
    quint64 now = 5000;
    for (auto kind : {PointerEvent::Kind::down, PointerEvent::Kind::up}) {
        delegate().handleEvent(
            PointerEvent::make(kind, 1, QPointF(10, 10), now, PointerEvent::DeviceKind::mouse));
        now += 50;
    }
    EXPECT_TRUE(waitUntil([&] { return viewBox.canvasMatrix().isIdentity(); }));
}

TEST_F(CreationPageTest, SelectAllBringsEveryElementIntoView) {
    addRect(10, 10);
    addRect(900, 600);
    auto& viewBox = delegate().canvasViewBox();
    viewBox.changeMatrix(Matrix4(), false);
    const QRectF all = *elements().allElementsBounds();
    // Without this the last check could pass with the view never having moved.
    ASSERT_FALSE(viewBox.canvasVisibleBounds().contains(all));
    focusCanvas();
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(elements().selectedElementCount(), 2);
    EXPECT_TRUE(waitUntil([&] { return viewBox.canvasVisibleBounds().contains(all); }));
}

// Clicks go through the window, as the user's do, so whichever widget lies at the point gets them.
TEST_F(CreationPageTest, TheCanvasBesideTheLayerListTakesThePointerAndClosesTheList) {
    host.layerPanelView = [this](KXProduct& product, QWidget* parent) -> QWidget* {
        return new CanvasDesignLayerWidget(product, host, parent);
    };
    // The page from SetUp was built before the callback was set, so a new one is opened with the
    // layer list in place.
    window.reset();
    openPage();
    auto* list = page->designLayout()->layerPanel();
    QWindow* handle = window->windowHandle();
    auto open = [&] {
        controller().setIsShowLayerPanel(1);
        return waitUntil([&] { return list->isVisible(); });
    };
    ASSERT_TRUE(open());
    // Mapped to window coordinates, because the clicks below are given relative to the window.
    const QRect listRect(list->mapTo(window.get(), QPoint()), list->size());
    EXPECT_LE(listRect.width(), 380);
    // QRect::right() is left + width - 1, so it is compared with the page's last column: 1279 for
    // a page 1280 wide.
    EXPECT_EQ(listRect.right(), page->mapTo(window.get(), QPoint(page->width() - 1, 0)).x());

    // Inside the list the list keeps the pointer and stays open.
    const QPoint inList(listRect.center().x(), listRect.bottom() - 40);
    QTest::mouseClick(handle, Qt::LeftButton, {}, inList);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller().getIsShowLayerPanel(), 1);

    // Beside it the canvas is reached: a drag there is the canvas's and closes the list.
    const QPoint beside(listRect.left() - 200, listRect.top() + 150);
    // Makes sure that the canvas is the topmost widget at this point; otherwise the drag would say
    // nothing about it.
    ASSERT_EQ(window->childAt(beside), page->canvasWidget());
    QTest::mousePress(handle, Qt::LeftButton, {}, beside);
    QTest::mouseMove(handle, beside + QPoint(30, 20));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, beside + QPoint(30, 20));
    EXPECT_TRUE(waitUntil([&] { return controller().getIsShowLayerPanel() == 0 && !list->isVisible(); }));
}

TEST_F(CreationPageTest, StoredProjectIsRestoredWhenConfirmed) {
    addRect(10, 10);
    addRect(30, 10);
    ASSERT_TRUE(product().canvasProject().saveProject(delegate(), true));
    // Copied as a value, since it has to be set again after each resetProduct.
    const QString stored = *product().canvasProject().projectPath;
    resetProduct();
    product().canvasProject().projectPath = stored;
    addRect(50, 50);  // say, a material added on entry

    // Cancel comes first because it overwrites the stored project, which is then rebuilt for the
    // confirming round.
    for (bool confirm : {false, true}) {
        window.reset();
        // Each round starts without a project bean, so the one found after confirming comes from
        // the restore.
        product().canvasProject().projectBean.reset();
        openPage();
        ASSERT_TRUE(waitUntil([&] { return DialogHost::isDialogOpen(page); }));
        auto* dialog = window->findChild<IosNormalDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->texts().message, TQModule::creationRestoreTip());
        QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !DialogHost::isDialogOpen(page); }));
        if (confirm) {
            // Two and not three: the restored design replaces the rectangle that was on the
            // canvas.
            EXPECT_EQ(elements().elements().size(), 2u);
            EXPECT_TRUE(product().canvasProject().projectBean.has_value());
        } else {
            // Cancel keeps the canvas and makes it the project.
            EXPECT_EQ(elements().elements().size(), 1u);
            ElementList parsed;
            // Read back from the project itself: one element shows that the two stored before were
            // replaced.
            auto bean = product().canvasProject().parseProject(parsed, nullptr);
            EXPECT_EQ(parsed.size(), 1u);
            // Put the two-element project back for the confirming round.
            resetProduct();
            product().canvasProject().projectPath = stored;
            addRect(10, 10);
            addRect(30, 10);
            product().canvasProject().saveProject(delegate(), true);
            // The save needed the two rectangles on the canvas. They are cleared again so that
            // this round starts like the first, with one rectangle against two stored.
            resetProduct();
            product().canvasProject().projectPath = stored;
            addRect(50, 50);
        }
    }
}

// The road after a restore: the question confirmed, then the canvas idles. The design was saved as an
// import leaves it, selected, and comes back unselected: opening it is no edit, and a large design's
// file is not written again for it.
TEST_F(CreationPageTest, ARestoredDesignIsNotWrittenAgainUntilItIsEdited) {
    addRect(12, 10);
    addRect(12, 30);
    elements().selectAllElement();
    CanvasFolderProject& project = product().canvasProject();
    ASSERT_TRUE(project.saveProject(delegate(), true));
    const QString stored = *project.projectPath;
    const QString projectFile = QDir(stored).filePath(CanvasFolderProject::kProjectFile);
    const auto written = CanvasFolderProject::FileStamp::of(projectFile);
    window.reset();
    resetProduct();
    project.projectPath = stored;
    openPage();
    ASSERT_TRUE(waitUntil([&] { return DialogHost::isDialogOpen(page); }));
    auto* dialog = window->findChild<IosNormalDialog*>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !DialogHost::isDialogOpen(page); }));
    ASSERT_EQ(elements().elements().size(), 2u);

    // What the idle event runs.
    ASSERT_TRUE(waitForFuture(page->autoSave()));
    // Lets a save that is still running come to its end, so that a late write cannot slip past the
    // comparison of stamps.
    project.waitForSaves();
    EXPECT_EQ(CanvasFolderProject::FileStamp::of(projectFile), written);

    // An edit is saved as ever.
    elements().canvasElementControlManager().translateElement(elements().elements().front(), 5, 0);
    ASSERT_TRUE(waitForFuture(page->autoSave()));
    project.waitForSaves();
    EXPECT_NE(CanvasFolderProject::FileStamp::of(projectFile), written);
    EXPECT_FALSE(delegate().isElementListChanged || delegate().isElementPropertyChanged);
}

TEST_F(CreationPageTest, DoubleTapEditsATextThroughTheTextDialog) {
    auto text = std::make_shared<KXTextElement>();
    ElementBean bean;
    bean.mtype = ElementKind::text;
    bean.text = QStringLiteral("old");
    text->initElementFromBean(bean);
    elements().addElement(text);
    QString asked;
    // Stands in for the text dialog: it notes the text it was opened with and answers at once with
    // a new text and another kind of element.
    host.onAddTextDialog = [&](QWidget*, CanvasDelegate&, const QString& current, qint64) {
        asked = current;
        return QtFuture::makeReadyFuture(
            std::optional<QVariantMap>(QVariantMap{{QStringLiteral("text"), QStringLiteral("new")},
                                                   {QStringLiteral("mtype"), ElementKind::qrCode}}));
    };
    // A tap on the selection reaches its single element.
    const size_t steps = delegate().canvasUndoManager().undoList().size();
    delegate().dispatchDoubleTapElement(elements().elementSelectComponent());
    EXPECT_EQ(asked, QStringLiteral("old"));
    ASSERT_TRUE(waitUntil([&] { return text->elementBean()->text == QStringLiteral("new"); }));
    // The answer held no coding, so this value was derived from the new kind.
    EXPECT_EQ(text->elementBean()->coding, QStringLiteral("QRCode"));
    EXPECT_EQ(delegate().canvasUndoManager().undoList().size(), steps + 1) << "one undo step";
    delegate().canvasUndoManager().undo();
    // A single undo brings the old text back, although text and kind were both changed.
    EXPECT_EQ(text->elementBean()->text, QStringLiteral("old"));
    // Other elements open nothing.
    asked.clear();
    delegate().dispatchDoubleTapElement(addRect(40, 40));
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(CreationPageTest, DroppedAndGivenFilesBecomeElements) {
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("box.svg"));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm" viewBox="0 0 10 10">)"
               R"(<rect x="1" y="1" width="8" height="8" fill="#000"/></svg>)");
    // Closing writes out what is buffered, so the page finds the whole drawing when it opens the
    // file by its path.
    file.close();
    page->addDroppedFiles({svg});
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 1; }));

    window.reset();
    window = std::make_unique<QWidget>();
    // The second way in: files handed to the constructor, which openPage does not do. The first
    // box is still on the canvas, so two elements are expected. The fixture's page pointer no
    // longer refers to a live page here, so only this one may be used.
    auto* given = new KXCreationPage(host, QStringList{svg}, std::nullopt, window.get());
    window->resize(800, 600);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 2; }));
    EXPECT_TRUE(given->saveButton()->isEnabled());
}

TEST_F(CreationPageTest, BackIsRefusedWhileThePreviewShows) {
    controller().setIsShowPreviewPanel(1);
    // With the preview open the page has to stay where it is, so it is still visible when the call
    // returns.
    page->onBack();
    EXPECT_TRUE(page->isVisible());
}

}  // namespace
}  // namespace kx

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/tests/gui_design_fixture.h"
#include "app/tests/parse_gate.h"
#include "canvas/element/element_group_painter.h"
#include "design/content/canvas_design_layer_widget.h"
#include "design/content/layer_pages.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/workspace/canvas_trigger_widgets.h"
#include "foundation/config/global_config.h"
#include "foundation/nav/timer_source.h"
#include "project/element/kx_image_element.h"
#include "project/io/canvas_folder_project.h"

namespace kx::test {
namespace {

// The stored project across a restart of the program, driven through the window.
class GuiStoredProject : public GuiDesignFixture {
protected:
    void SetUp() override {
        GuiDesignFixture::SetUp();
        idle_ = delegate().idleTimeout();
        timers_ = GlobalConfig::def().timers;
    }
    void TearDown() override {
        GlobalConfig::def().timers = timers_;
        delegate().setIdleTimeout(idle_);
        GuiDesignFixture::TearDown();
    }

    static CanvasDelegate& delegate() { return product().canvasDelegate(); }
    static bool marksClear() {
        return !delegate().isElementListChanged && !delegate().isElementPropertyChanged;
    }

    static QString projectFile() {
        return CanvasFolderProject::defaultProjectPath() + QLatin1Char('/') +
               QLatin1String(CanvasFolderProject::kProjectFile);
    }
    static QByteArray storedBytes() {
        QFile file(projectFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The stored element records, keyed by their uuid.
    static QHash<QString, QJsonObject> storedRecords() {
        const QJsonObject project = QJsonDocument::fromJson(storedBytes()).object();
        const QJsonArray records =
            QJsonDocument::fromJson(project.value(QStringLiteral("data")).toString().toUtf8()).array();
        QHash<QString, QJsonObject> byUuid;
        for (const QJsonValue& record : records)
            byUuid.insert(record.toObject().value(QStringLiteral("uuid")).toString(), record.toObject());
        return byUuid;
    }

    static KXImageElement* onlyPicture() {
        const auto all = elements().allSingleElements();
        return all.size() == 1 ? dynamic_cast<KXImageElement*>(all.front().get()) : nullptr;
    }

    std::chrono::milliseconds idle_{};
    TimerSource* timers_ = nullptr;
};

// Saves asked for while the stored project is still being read (the save button, the frame
// preview's saves) write nothing over it: the restore question then offers it whole.
TEST_F(GuiStoredProject, SavesDuringTheRestoreReadLeaveTheStoredProjectWhole) {
    startApp();
    shellHost.albumPicker = [] { return picked(QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png")); };
    click(home()->albumTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() && onlyPicture() && !onlyPicture()->image.isNull(); }));
    // Pressed again should the picture's filter have changed the canvas while the save ran.
    for (int press = 0; press < 3 && !marksClear(); ++press) {
        clickWhereShown(designPage()->saveButton());
        waitUntil([] { return marksClear(); });
    }
    ASSERT_TRUE(marksClear());
    const QImage picture = onlyPicture()->originalImage;
    endProgram();
    // What the next start finds, read once the program has ended and every save it began is on
    // disk: a change that came in after the button's save (a picture's filter ending late on a busy
    // machine) is written by the exit save.
    const QByteArray stored = storedBytes();

    startApp();
    connectThroughScreen();
    ParseGate gate("project");
    // The loading overlay would take the pointer after a second; here it stays away.
    ManualTimerSource frozen;
    GlobalConfig::def().timers = &frozen;
    click(home()->creationTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() && gate.arrived(); }));
    KXCreationPage* page = designPage();
    settle();

    // A change, saved with the button, and the frame preview, which saves before it traces.
    ASSERT_NO_FATAL_FAILURE(addRectangle(page));
    clickWhereShown(page->saveButton());
    ASSERT_TRUE(openPreview(page));
    settle();
    EXPECT_EQ(storedBytes(), stored);

    gate.release();
    IosNormalDialog* question = waitForRestoreQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(storedBytes(), stored);
    clickWhereShown(question->confirmButton());
    // The stored picture, read back from its file.
    ASSERT_TRUE(waitUntil([&] { return onlyPicture() != nullptr; }));
    EXPECT_EQ(onlyPicture()->originalImage.convertToFormat(picture.format()), picture);
}

// Hiding and locking in the layer panel are kept by the auto-save: after a restart a hidden
// element, a locked one and a hidden group come back as they were left.
TEST_F(GuiStoredProject, HiddenAndLockedElementsComeBackAsLeftAfterARestart) {
    startApp();
    // The drawing's two shapes arrive as one group.
    shellHost.albumPicker = [] { return picked(QStringLiteral(KX_TEST_DATA_DIR "/flow_frame.svg")); };
    click(home()->albumTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() && elements().elements().size() == 1u; }));
    KXCreationPage* page = designPage();
    const ElementPtr group = elements().elements().front();
    ASSERT_TRUE(std::dynamic_pointer_cast<ElementGroupPainter>(group));
    // A tap beside the drawing leaves nothing selected, and the basics bar shows again.
    const QRectF drawn = *group->elementsBounds();
    ASSERT_NO_FATAL_FAILURE(tapScene(page, drawn.bottomRight() + QPointF(drawn.width(), drawn.height())));
    ASSERT_TRUE(waitUntil([] { return !elements().isSelectedElement(); }));
    ASSERT_NO_FATAL_FAILURE(addRectangle(page));
    ASSERT_NO_FATAL_FAILURE(addRectangle(page));
    const ElementPtr hidden = elements().elements().at(1);
    const ElementPtr locked = elements().elements().at(2);
    const QString groupId = group->paintState().elementUuid;
    const QString hiddenId = hidden->paintState().elementUuid;
    const QString lockedId = locked->paintState().elementUuid;

    clickWhereShown(page->designLayout()->basicsBar()->findChild<CanvasLayerTriggerWidget*>()->button());
    ASSERT_NO_FATAL_FAILURE(tapRowButton(hidden, &NormalLayerElementItem::visibleButton));
    ASSERT_NO_FATAL_FAILURE(tapRowButton(locked, &NormalLayerElementItem::lockButton));
    ASSERT_NO_FATAL_FAILURE(tapRowButton(group, &NormalLayerElementItem::visibleButton));
    ASSERT_FALSE(hidden->isVisible());
    ASSERT_TRUE(locked->isLockOperate());
    ASSERT_FALSE(group->isVisible());

    // The idle event's save.
    delegate().setIdleTimeout(std::chrono::milliseconds(200));
    delegate().refresh();
    ASSERT_TRUE(waitUntil([] { return marksClear(); }));
    const auto records = storedRecords();
    ASSERT_EQ(records.size(), 4);
    EXPECT_FALSE(records.value(hiddenId).value(QStringLiteral("isVisible")).toBool(true));
    EXPECT_TRUE(records.value(lockedId).value(QStringLiteral("isLock")).toBool(false));
    endProgram();

    startApp();
    ASSERT_NO_FATAL_FAILURE(restoreFromCreation());
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 3u; }));
    ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog() && !dialogs()->isVisible(); }));
    QHash<QString, ElementPtr> restored;
    for (const ElementPtr& element : elements().elements())
        restored.insert(element->paintState().elementUuid, element);
    ASSERT_TRUE(restored.contains(hiddenId) && restored.contains(lockedId) && restored.contains(groupId));
    EXPECT_FALSE(restored[hiddenId]->isVisible());
    EXPECT_FALSE(restored[hiddenId]->isLockOperate());
    EXPECT_TRUE(restored[lockedId]->isLockOperate());
    EXPECT_TRUE(restored[lockedId]->isVisible());
    auto restoredGroup = std::dynamic_pointer_cast<ElementGroupPainter>(restored[groupId]);
    ASSERT_TRUE(restoredGroup);
    EXPECT_FALSE(restoredGroup->isVisible());
    EXPECT_FALSE(restoredGroup->isLockOperate());

    // The group's one switch shows the whole group again.
    page = designPage();
    clickWhereShown(page->designLayout()->basicsBar()->findChild<CanvasLayerTriggerWidget*>()->button());
    ASSERT_NO_FATAL_FAILURE(tapRowButton(restoredGroup, &NormalLayerElementItem::visibleButton));
    EXPECT_TRUE(restoredGroup->isVisible());
    for (const ElementPtr& member : restoredGroup->children()) EXPECT_TRUE(member->isVisible());
}

}  // namespace
}  // namespace kx::test

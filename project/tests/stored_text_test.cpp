#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cmath>
#include <map>
#include <string>

#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_select_component.h"
#include "foundation/error/r_exception.h"
#include "foundation/units/unit_num_ex.h"
#include "project/bean/bean_json.h"
#include "project/bean/record_runs.h"
#include "project/io/canvas_folder_project.h"
#include "project/product/kx_product.h"
#include "project/tests/folder_project_fixture.h"
#include "project/tests/project_test_support.h"

namespace kx::folderproject {
namespace {

// The records' text as the project file in the folder holds it.
std::optional<QString> fileRecords(const QString& folder) {
    const QByteArray file = readAll(folder + QStringLiteral("/.tqproject"));
    return ProjectBean::fromJson(BeanJson::parse(file, ProjectBean::kRecordName)).data;
}

class StoredTextTest : public FolderProjectTest {
protected:
    // Stacked at the origin: their bounds, and so the design's size, come back from a restore to the
    // last digit (a left of 12 mm comes back a digit off, and a save of the design then differs).
    static ElementList rects(int count) {
        ElementList list;
        for (int i = 0; i < count; ++i) list.push_back(rect(QStringLiteral("r%1").arg(i), 0));
        return list;
    }

    static void moveBy(CanvasDelegate& on, const ElementPtr& element, double dx) {
        on.canvasElementManager().canvasElementControlManager().translateElement(element, dx, 0);
    }

    // The project file a first save of the canvas writes with this record, in a folder of its own.
    QByteArray firstSave(CanvasDelegate& on, const std::optional<ProjectBean>& bean, const QString& name) {
        CanvasFolderProject first;
        first.projectPath = root() + QLatin1Char('/') + name;
        first.projectBean = bean;
        if (!first.saveProject(on, true)) return {};
        return readAll(*first.projectPath + QStringLiteral("/.tqproject"));
    }
};

TEST_F(StoredTextTest, SavesHoldNoRecordTextAndReadItBackFromTheFile) {
    const ElementList design = rects(12);
    delegate.canvasElementManager().resetElementList(design);
    CanvasFolderProject project;
    ASSERT_TRUE(project.saveProject(delegate));
    EXPECT_FALSE(project.projectBean->data);
    EXPECT_EQ(project.heldRecordTextBytes(), 0);
    EXPECT_EQ(project.recordsText(), fileRecords(folder()));

    // A save after an edit copies the unchanged records from that file, and holds no text either.
    moveBy(delegate, design[4], 3);
    const auto saving = project.saveProjectAsync(delegate, false);
    ASSERT_TRUE(test::waitForFuture(saving));
    ASSERT_TRUE(saving.result());
    EXPECT_EQ(project.heldRecordTextBytes(), 0);
    const QByteArray written = readAll(folder() + QStringLiteral("/.tqproject"));
    EXPECT_EQ(written.toStdString(),
              firstSave(delegate, project.projectBean, QStringLiteral("first")).toStdString());
    EXPECT_EQ(project.recordsText(), fileRecords(folder()));

    // An empty canvas keeps the stored records: copied from the file, as they lie there.
    const auto records = fileRecords(folder());
    project.projectBean->fileName = QStringLiteral("renamed");
    CanvasDelegate empty;
    ASSERT_TRUE(project.saveProject(empty, false));
    EXPECT_NE(readAll(folder() + QStringLiteral("/.tqproject")), written);
    EXPECT_EQ(fileRecords(folder()), records);
    EXPECT_EQ(project.recordsText(), records);

    // Once the file is changed behind the project's back, its text is not the records' any more, and
    // a save prints every record again.
    QFile file(folder() + QStringLiteral("/.tqproject"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(" ");
    file.close();
    EXPECT_THROW(project.recordsText(), RException);
    moveBy(delegate, design[7], 3);
    const quint64 printedBefore = CanvasFolderProject::recordsPrintedOnThisThread();
    ASSERT_TRUE(project.saveProject(delegate, false));
    EXPECT_EQ(CanvasFolderProject::recordsPrintedOnThisThread() - printedBefore, 12u);
    EXPECT_EQ(readAll(folder() + QStringLiteral("/.tqproject")).toStdString(),
              firstSave(delegate, project.projectBean, QStringLiteral("again")).toStdString());
}

// The design page's road: the stored project read on a worker, restored, then saved by the auto-save.
TEST_F(StoredTextTest, ARestoredDesignIsSavedAsAWriteOfItWouldBe) {
    struct Case {
        const char* name;
        // Rewrites a number's text in the stored file's third record, from `storedWas` (none: as this
        // version saved it).
        const char* storedKey;
        const char* storedWas;
        const char* storedNumber;
        bool edit;
        bool writes;
        quint64 printed;
        // Whether the restore leaves the canvas marked as changed, for the idle save to write.
        bool marked;
    };
    const Case cases[] = {
        {"saved again without an edit", nullptr, nullptr, nullptr, false, false, 0, false},
        {"saved after one path moved", nullptr, nullptr, nullptr, true, true, 1, false},
        // An older version's number text: the record reads the same, but this version prints it
        // otherwise, so a save writes the file as a first save would.
        {"an older file's number text", "sliceHeight", "0.1", "0.10", false, true, 1, true},
        // A size as a save of an import prints it, which the canvas's logical pixels give back as
        // 4.002001039902551: making the elements keeps the records' own numbers.
        {"a number the canvas's units do not give back", "width", "10.0", "4.0020010399025505", false, false,
         0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        {
            delegate.canvasElementManager().resetElementList(rects(6));
            CanvasFolderProject writer;
            ASSERT_TRUE(writer.saveProject(delegate));
        }
        const QString path = folder() + QStringLiteral("/.tqproject");
        if (c.storedNumber) {
            QByteArray text = readAll(path);
            const QByteArray key = QByteArrayLiteral("\\\"") + c.storedKey + QByteArrayLiteral("\\\": ");
            const QByteArray was = key + c.storedWas + ',';
            const qsizetype at = text.indexOf(was, text.indexOf(QByteArrayLiteral("\\\"r2\\\"")));
            ASSERT_GT(at, 0);
            text.replace(at, was.size(), key + c.storedNumber + ',');
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        }

        KXProduct product;
        CanvasFolderProject& project = product.canvasProject();
        const quint64 comparedBefore = CanvasFolderProject::recordsComparedOnThisThread();
        auto read = KXCanvasProject::readStoredProjectAsync(product);
        ASSERT_TRUE(test::waitForFuture(read));
        ASSERT_TRUE(read.result());
        // Compared on the worker, never here.
        EXPECT_EQ(CanvasFolderProject::recordsComparedOnThisThread(), comparedBefore);
        KXCanvasProject::applyRestoreAnswer(product, read.result()->bean, read.result()->elements, true);
        EXPECT_EQ(project.heldRecordTextBytes(), 0);
        EXPECT_EQ(project.recordsText(), fileRecords(folder()));
        CanvasDelegate& canvas = product.canvasDelegate();
        // What the idle save follows: a file this version printed is the canvas already.
        EXPECT_EQ(canvas.isElementListChanged || canvas.isElementPropertyChanged, c.marked);
        if (c.edit) moveBy(canvas, canvas.canvasElementManager().allSingleElements()[2], 3);

        const std::optional<ProjectBean> restored = project.projectBean;
        const auto before = CanvasFolderProject::FileStamp::of(path);
        const quint64 printedBefore = CanvasFolderProject::recordsPrintedOnThisThread();
        ASSERT_TRUE(project.saveProject(canvas, true));
        EXPECT_EQ(CanvasFolderProject::FileStamp::of(path) != before, c.writes);
        EXPECT_EQ(CanvasFolderProject::recordsPrintedOnThisThread() - printedBefore, c.printed);
        EXPECT_EQ(readAll(path).toStdString(),
                  firstSave(canvas, restored, QStringLiteral("first")).toStdString());
        QDir(root() + QStringLiteral("/first")).removeRecursively();
    }
}

// A restore reads a large design's records, compares them with the file and makes their elements on
// the pool, a run of records to each task: what it learns of every record is what a write of the
// design leaves, run after run, so a save of the restored design prints only the records whose
// stored text this version prints otherwise.
TEST_F(StoredTextTest, ARestoreComparesItsRecordsOnThePoolAndKnowsEachOne) {
    delegate.canvasElementManager().resetElementList(rects(600));
    {
        CanvasFolderProject writer;
        ASSERT_TRUE(writer.saveProject(delegate));
    }
    // An older version's number text in the last record of a run, the first of the next, and the last.
    const QString path = folder() + QStringLiteral("/.tqproject");
    QByteArray text = readAll(path);
    for (const char* uuid : {"r255", "r256", "r599"}) {
        const QByteArray was = QByteArrayLiteral("\\\"sliceHeight\\\": 0.1,");
        const qsizetype at = text.indexOf(was, text.indexOf(QByteArray("\\\"") + uuid + "\\\""));
        ASSERT_GT(at, 0) << uuid;
        text.replace(at, was.size(), QByteArrayLiteral("\\\"sliceHeight\\\": 0.10,"));
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    std::map<std::string, quint64> onTasks;
    quint64 began = 0;
    CanvasFolderProject::readStepHook() = [&](const char* step, bool ended) {
        if (ended) onTasks[step] = RecordRuns::recordsOnTasks() - began;
        began = RecordRuns::recordsOnTasks();
    };
    KXProduct product;
    CanvasFolderProject& project = product.canvasProject();
    auto read = KXCanvasProject::readStoredProjectAsync(product);
    ASSERT_TRUE(test::waitForFuture(read));
    CanvasFolderProject::readStepHook() = nullptr;
    ASSERT_TRUE(read.result());
    EXPECT_EQ(onTasks["records"], 600u);
    EXPECT_EQ(onTasks["compare"], 600u);
    EXPECT_EQ(onTasks["elements"], 600u);
    KXCanvasProject::applyRestoreAnswer(product, read.result()->bean, read.result()->elements, true);

    const quint64 printedBefore = CanvasFolderProject::recordsPrintedOnThisThread();
    ASSERT_TRUE(project.saveProject(product.canvasDelegate(), true));
    EXPECT_EQ(CanvasFolderProject::recordsPrintedOnThisThread() - printedBefore, 3u);
    EXPECT_EQ(
        readAll(path).toStdString(),
        firstSave(product.canvasDelegate(), project.projectBean, QStringLiteral("first")).toStdString());
}

// Another program rewrites the stored file in place while the restore compares it with its records
// (a backup copied over it, a sync tool): the restore goes on from the text it read, leaves the file
// as the other program left it, and the next save prints every record, as a first save would.
TEST_F(StoredTextTest, AFileRewrittenInPlaceDuringTheCompareIsNotLearned) {
    struct Case {
        const char* name;
        // The file's new text from the stored one.
        QByteArray (*rewrite)(const QByteArray& stored);
    };
    const Case cases[] = {
        {"cut short", [](const QByteArray& stored) { return stored.first(stored.size() / 2); }},
        {"rewritten longer",
         [](const QByteArray& stored) { return stored + QByteArray(stored.size(), ' '); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        {
            // Enough records for the file to span many pages: read from a mapping, the walk went past
            // the new end and died of SIGBUS.
            delegate.canvasElementManager().resetElementList(rects(2000));
            CanvasFolderProject writer;
            ASSERT_TRUE(writer.saveProject(delegate));
        }
        const QString path = folder() + QStringLiteral("/.tqproject");
        const QByteArray rewritten = c.rewrite(readAll(path));
        int rewrites = 0;
        CanvasFolderProject::compareBlockHook() = [&] {
            // In place, as an editor saving over it does: the same file, another length.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
            ASSERT_EQ(file.write(rewritten), rewritten.size());
            ++rewrites;
        };
        KXProduct product;
        CanvasFolderProject& project = product.canvasProject();
        auto read = KXCanvasProject::readStoredProjectAsync(product);
        ASSERT_TRUE(test::waitForFuture(read));
        CanvasFolderProject::compareBlockHook() = nullptr;
        EXPECT_EQ(rewrites, 1);
        ASSERT_TRUE(read.result());
        EXPECT_EQ(readAll(path), rewritten);
        KXCanvasProject::applyRestoreAnswer(product, read.result()->bean, read.result()->elements, true);
        EXPECT_EQ(readAll(path), rewritten);
        ASSERT_EQ(product.canvasDelegate().canvasElementManager().allSingleElements().size(), 2000u);
        // Not learned: the record keeps the text it was read with.
        EXPECT_GT(project.heldRecordTextBytes(), 0);

        const std::optional<ProjectBean> restored = project.projectBean;
        const quint64 printedBefore = CanvasFolderProject::recordsPrintedOnThisThread();
        ASSERT_TRUE(project.saveProject(product.canvasDelegate(), true));
        EXPECT_EQ(CanvasFolderProject::recordsPrintedOnThisThread() - printedBefore, 2000u);
        EXPECT_EQ(readAll(path).toStdString(),
                  firstSave(product.canvasDelegate(), restored, QStringLiteral("first")).toStdString());
        QDir(root() + QStringLiteral("/first")).removeRecursively();
    }
}

// The stored design's size as a save of another canvas worked it out: the same bounds, a unit off in
// the last place (an import's paths against the elements a restore makes of their records). A save
// of the restored design, also after a move and its undo, leaves that size and so writes nothing.
TEST_F(StoredTextTest, AMoveAndItsUndoLeaveARestoredDesignUnwritten) {
    struct Case {
        const char* name;
        // How many arrows, each undone after.
        int moves;
    };
    const Case cases[] = {{"saved again", 0}, {"an arrow and its undo", 1}, {"three arrows, three undos", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        {
            const ElementList loose = rects(6);
            CanvasDelegate writing;
            writing.canvasElementManager().resetElementList(
                {group(QStringLiteral("g"), {loose[0], loose[1], loose[2]}), loose[3], loose[4], loose[5]});
            CanvasFolderProject writer;
            ASSERT_TRUE(writer.saveProject(writing));
        }
        const QString path = folder() + QStringLiteral("/.tqproject");
        {
            QByteArray text = readAll(path);
            for (const QByteArray key :
                 {QByteArrayLiteral("\"width\": "), QByteArrayLiteral("\"height\": ")}) {
                const qsizetype at = text.indexOf(key) + key.size();
                const qsizetype end = text.indexOf(',', at);
                ASSERT_GT(at, key.size());
                const double size = text.mid(at, end - at).toDouble();
                text.replace(
                    at, end - at,
                    QByteArray::number(std::nextafter(size, 1e9), 'g', QLocale::FloatingPointShortest));
            }
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        }
        KXProduct product;
        CanvasFolderProject& project = product.canvasProject();
        auto read = KXCanvasProject::readStoredProjectAsync(product);
        ASSERT_TRUE(test::waitForFuture(read));
        ASSERT_TRUE(read.result());
        KXCanvasProject::applyRestoreAnswer(product, read.result()->bean, read.result()->elements, true);
        CanvasDelegate& canvas = product.canvasDelegate();
        const auto stored = CanvasFolderProject::FileStamp::of(path);

        // As Ctrl+A, the arrow keys and Ctrl+Z do it: the selection moves as a whole. (A selection
        // left in place would be counted in the layers.)
        auto& elements = canvas.canvasElementManager();
        if (c.moves > 0) elements.selectAllElement();
        for (int i = 0; i < c.moves; ++i)
            elements.canvasElementControlManager().translateElement(elements.elementSelectComponent(),
                                                                    UnitNumEx::toDpFromMm(1), 0);
        for (int i = 0; i < c.moves; ++i) canvas.canvasUndoManager().undo();
        ASSERT_TRUE(project.saveProject(canvas, true));
        EXPECT_EQ(CanvasFolderProject::FileStamp::of(path), stored);
    }
}

}  // namespace
}  // namespace kx::folderproject

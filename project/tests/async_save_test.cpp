#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSemaphore>
#include <algorithm>
#include <atomic>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_picture_cache.h"
#include "foundation/tests/temp_root.h"
#include "project/bean/bean_json.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_path_element.h"
#include "project/element/kx_text_element.h"
#include "project/io/canvas_folder_project.h"
#include "project/io/folder_project_saver.h"
#include "project/io/record_feed.h"
#include "project/tests/bean_test_support.h"
#include "project/tests/fake_native_image_handle.h"
#include "project/tests/folder_project_fixture.h"
#include "project/tests/project_test_support.h"

namespace kx::folderproject {
namespace {

std::optional<ProjectBean> finish(const QFuture<std::optional<ProjectBean>>& saving) {
    if (!test::waitForFuture(saving)) return std::nullopt;
    return saving.result();
}

// A design with every kind of drawing the preview holds, and one picture.
class AsyncSaveTest : public FolderProjectTest {
protected:
    void SetUp() override {
        FolderProjectTest::SetUp();
        delegate.canvasElementManager().resetElementList(
            {rect(QStringLiteral("lone"), 0, 1), textAt(QStringLiteral("Async"), 5, 30),
             group(QStringLiteral("pair"),
                   {rect(QStringLiteral("a"), 8), picture(QStringLiteral("p"), 60)})});
        ASSERT_TRUE(picturesFiltered());
    }

    // A filter answering mid-save would rewrite its picture's record under the save.
    bool picturesFiltered() {
        return test::waitFor([&] {
            for (const auto& e : delegate.canvasElementManager().allSingleElements()) {
                auto image = std::dynamic_pointer_cast<KXImageElement>(e);
                if (image && image->image.isNull()) return false;
            }
            return true;
        });
    }

    void place(CanvasFolderProject& project, const QString& name) {
        project.projectPath = root() + QLatin1Char('/') + name;
        project.projectBean = bean;
    }

    // The records of the project's record, read back from where the last save left them.
    static int recordCount(const CanvasFolderProject& project) {
        const auto text = project.recordsText();
        return text ? int(BeanJson::listFromJsonText<ElementBean>(*text).size()) : -1;
    }
    // The record as the project file holds it, its records read back from where the project keeps them.
    static QByteArray asStored(const CanvasFolderProject& project, ProjectBean bean) {
        if (!bean.data) bean.data = project.recordsText();
        return BeanJson::toJsonBytes(bean.toJson());
    }
    // The width of the design a save's answer was made from; none without an answer.
    static std::optional<double> answerWidth(const std::optional<ProjectBean>& saved) {
        return saved ? saved->width : std::nullopt;
    }

    static std::shared_ptr<KXTextElement> textAt(const QString& content, double left, double top) {
        auto text = std::make_shared<KXTextElement>();
        ElementBean record;
        record.mtype = 10001;
        record.text = content;
        record.left = left;
        record.top = top;
        text->initElementFromBean(record);
        return text;
    }

    // The shape the project in the folder restores to.
    QString restoredShape(const QString& name) {
        CanvasFolderProject reader;
        place(reader, name);
        ElementList restored;
        if (!reader.parseProject(restored, nullptr)) return QStringLiteral("nothing restored");
        return shape(restored);
    }

    // The project file; each project names its pictures itself, all else compares byte for byte.
    static QString projectFile(const CanvasFolderProject& project) {
        return QString::fromUtf8(readAll(*project.projectPath + QStringLiteral("/.tqproject")))
            .replace(QRegularExpression(QStringLiteral("res/[0-9a-f]{32}\\.png")),
                     QStringLiteral("res/picture.png"));
    }

    void addRect(double left) {
        delegate.canvasElementManager().addElement(rect(QStringLiteral("new"), left));
    }

    ProjectBean bean = KXCanvasProject::createProjectBean();
};

TEST_F(AsyncSaveTest, WritesTheBytesOfASaveOnTheCallingThread) {
    CanvasFolderProject here;
    place(here, QStringLiteral("here"));
    CanvasFolderProject worker;
    place(worker, QStringLiteral("worker"));
    const auto pictureBytes = [](const QString& folder) {
        QList<QByteArray> all;
        for (const QFileInfo& info : QDir(folder + QStringLiteral("/res")).entryInfoList(QDir::Files))
            all << readAll(info.absoluteFilePath());
        return all;
    };
    for (const bool saveRes : {false, true}) {
        SCOPED_TRACE(saveRes);
        ASSERT_TRUE(here.saveProject(delegate, saveRes));
        ASSERT_TRUE(finish(worker.saveProjectAsync(delegate, saveRes)));
        ASSERT_FALSE(projectFile(here).isEmpty());
        EXPECT_EQ(projectFile(worker), projectFile(here));
        const QByteArray preview = readAll(*here.projectPath + QStringLiteral("/preview.png"));
        ASSERT_FALSE(preview.isEmpty());
        EXPECT_TRUE(readAll(*worker.projectPath + QStringLiteral("/preview.png")) == preview);
        EXPECT_EQ(pictureBytes(*worker.projectPath).size(), 1);
        EXPECT_EQ(pictureBytes(*worker.projectPath), pictureBytes(*here.projectPath));
    }
}

TEST_F(AsyncSaveTest, AnEditBeforeThePreviewIsDrawnIsInTheSave) {
    CanvasFolderProject project;
    place(project, QStringLiteral("p"));
    const auto saving = project.saveProjectAsync(delegate);
    // The preview is drawn between events, which have not run yet: the save reads the canvas again.
    addRect(80);
    ASSERT_TRUE(finish(saving));
    EXPECT_EQ(recordCount(project), 5);
    EXPECT_EQ(restoredShape(QStringLiteral("p")), QStringLiteral("lone ? pair(a p) new"));
}

TEST_F(AsyncSaveTest, SavesAskedWhileOneRunsJoinItOrWaitAndTheLastCanvasWins) {
    CanvasFolderProject project;
    place(project, QStringLiteral("p"));
    // The worker is held in the first save's picture write until the canvas has changed twice.
    QSemaphore reached;
    QSemaphore go;
    std::atomic<int> pictureWrites = 0;
    project.beforePictureWrite = [&](const QString&) {
        if (++pictureWrites == 1) {
            reached.release();
            go.acquire();
        }
        return true;
    };
    const auto first = project.saveProjectAsync(delegate);
    const auto joined = project.saveProjectAsync(delegate);  // nothing changed: the same save
    ASSERT_TRUE(test::waitFor([&] { return reached.available() > 0; }));
    addRect(80);
    const auto waiting = project.saveProjectAsync(delegate);
    addRect(100);
    const auto replacing = project.saveProjectAsync(delegate);
    go.release();
    // The design grew to the right with each rectangle: an answer's width tells which it was made from.
    const auto firstWidth = answerWidth(finish(first));
    ASSERT_TRUE(firstWidth);
    EXPECT_EQ(answerWidth(finish(joined)), firstWidth);
    const auto lastWidth = answerWidth(finish(waiting));
    ASSERT_TRUE(lastWidth);
    EXPECT_GT(*lastWidth, *firstWidth);
    EXPECT_EQ(answerWidth(finish(replacing)), lastWidth);
    EXPECT_EQ(pictureWrites, 2);
    EXPECT_EQ(recordCount(project), 6);
}

TEST_F(AsyncSaveTest, AWaitingSaveComesAlongWhenTheRunningOneReadsTheCanvasAgain) {
    CanvasFolderProject project;
    place(project, QStringLiteral("p"));
    std::atomic<int> pictureWrites = 0;
    project.beforePictureWrite = [&](const QString&) { return ++pictureWrites, true; };
    // Asked before any event ran: the first is still to draw its preview when the canvas changes,
    // and reads it again; what it then writes is what the second would have written.
    const auto first = project.saveProjectAsync(delegate);
    addRect(80);
    const auto second = project.saveProjectAsync(delegate);
    const auto firstWidth = answerWidth(finish(first));
    ASSERT_TRUE(firstWidth);
    EXPECT_EQ(answerWidth(finish(second)), firstWidth);
    EXPECT_EQ(recordCount(project), 5);
    EXPECT_EQ(pictureWrites, 1);
}

TEST_F(AsyncSaveTest, ASaveOnTheCallingThreadTakesOverAndTheRecordStaysItsOwn) {
    CanvasFolderProject project;
    place(project, QStringLiteral("p"));
    const auto pending = project.saveProjectAsync(delegate);
    addRect(80);
    const auto saved = project.saveProject(delegate);
    ASSERT_TRUE(saved);
    EXPECT_EQ(recordCount(project), 5);
    EXPECT_EQ(answerWidth(finish(pending)), saved->width);
    // An older result arriving late does not replace the newer record.
    std::atomic<int> pictureWrites = 0;
    project.beforePictureWrite = [&](const QString&) { return ++pictureWrites, true; };
    const auto writing = project.saveProjectAsync(delegate);
    ASSERT_TRUE(test::waitFor([&] { return pictureWrites > 0; }));
    addRect(100);
    ASSERT_TRUE(project.saveProject(delegate));
    EXPECT_EQ(recordCount(project), 6);
    EXPECT_EQ(answerWidth(finish(writing)), saved->width);
    EXPECT_EQ(recordCount(project), 6);
    EXPECT_GT(project.projectBean->width, saved->width);
}

TEST_F(AsyncSaveTest, ASaveOfWhatIsStoredWritesNothingAndAnyChangeWrites) {
    using Stamp = CanvasFolderProject::FileStamp;
    const auto stamps = [](const QString& folder) {
        std::vector<Stamp> all = {Stamp::of(folder + QStringLiteral("/.tqproject")),
                                  Stamp::of(folder + QStringLiteral("/preview.png"))};
        for (const QFileInfo& info : QDir(folder + QStringLiteral("/res")).entryInfoList(QDir::Files))
            all.push_back(Stamp::of(info.absoluteFilePath()));
        return all;
    };
    const auto layers = [](CanvasFolderProject& project, int power) {
        auto list = project.projectBean->laserOptionsList();
        (*list)[1].printPower = power;
        project.projectBean->setLaserOptionsList(list);
    };
    struct Case {
        const char* name;
        bool saveRes;
        std::function<void(CanvasFolderProject&)> change;
        bool writes;
    };
    const Case cases[] = {
        {"nothing changed", false, {}, false},
        // A save of the pictures writes them afresh.
        {"nothing changed, the pictures saved too", true, {}, true},
        {"an element moved", false,
         [&](CanvasFolderProject&) {
             auto& manager = delegate.canvasElementManager();
             manager.canvasElementControlManager().translateElement(manager.elements()[0], 3, 0);
         },
         true},
        {"a layer's power changed", false, [&](CanvasFolderProject& project) { layers(project, 42); }, true},
        {"the selection changed, and with it the layers' count", false,
         [&](CanvasFolderProject&) {
             auto& manager = delegate.canvasElementManager();
             manager.resetSelectElement({manager.elements()[0]});
         },
         true},
        {"the project file was written over with the same bytes", false,
         [&](CanvasFolderProject& project) {
             const QString path = *project.projectPath + QStringLiteral("/.tqproject");
             const QByteArray bytes = readAll(path);
             QSaveFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
                         file.commit());
         },
         true},
        // Rewritten in place, a foreign project of the same size keeps the file's node too.
        {"the project file was rewritten in place and given back its time", false,
         [&](CanvasFolderProject& project) {
             const QByteArray path = QFile::encodeName(*project.projectPath + QStringLiteral("/.tqproject"));
             struct stat before {};
             ASSERT_EQ(::stat(path.constData(), &before), 0);
             QByteArray bytes = readAll(QString::fromLocal8Bit(path));
             const qsizetype name = bytes.indexOf("lone");
             ASSERT_GE(name, 0);
             bytes[name] = 'L';
             QFile file(QString::fromLocal8Bit(path));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
             file.close();
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
         },
         true},
        {"the preview could not be written by the save of an edit", false,
         [&](CanvasFolderProject& project) {
             auto& manager = delegate.canvasElementManager();
             manager.canvasElementControlManager().translateElement(manager.elements()[0], 3, 0);
             project.beforePreviewWrite = [](const QString&) { return false; };  // a full disk
             ASSERT_TRUE(project.saveProject(delegate, false));
             project.beforePreviewWrite = {};
         },
         true},
        {"the preview was removed", false,
         [&](CanvasFolderProject& project) {
             QFile::remove(*project.projectPath + QStringLiteral("/preview.png"));
         },
         true},
        {"a picture was removed", false,
         [&](CanvasFolderProject& project) {
             QDir(*project.projectPath + QStringLiteral("/res")).removeRecursively();
         },
         true},
        // Last: the picture leaves the design.
        {"no picture, saved with the pictures after such a save", true,
         [&](CanvasFolderProject& project) {
             auto& manager = delegate.canvasElementManager();
             if (manager.elements().size() > 2) manager.removeElementList({manager.elements()[2]});
             ASSERT_TRUE(project.saveProject(delegate, true));
         },
         false},
    };
    int round = 0;
    for (const Case& c : cases) {
        for (const bool async : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (async ? " (async)" : ""));
            delegate.canvasElementManager().clearSelectedElement();
            CanvasFolderProject project;
            place(project, QStringLiteral("p%1").arg(++round));
            // As the design page's auto-save leaves it.
            ASSERT_TRUE(project.saveProject(delegate, true));
            if (c.change) c.change(project);
            const auto before = stamps(*project.projectPath);
            const auto saved = async ? finish(project.saveProjectAsync(delegate, c.saveRes))
                                     : project.saveProject(delegate, c.saveRes);
            ASSERT_TRUE(saved);
            EXPECT_EQ(stamps(*project.projectPath) != before, c.writes);
            // The answer is the project as stored, written now or before.
            const QByteArray file = readAll(*project.projectPath + QStringLiteral("/.tqproject"));
            EXPECT_TRUE(asStored(project, *saved) == file);
            EXPECT_TRUE(project.projectBean && asStored(project, *project.projectBean) == file);
            // A save right after finds nothing to write either way.
            const auto written = stamps(*project.projectPath);
            ASSERT_TRUE(project.saveProject(delegate, false));
            EXPECT_TRUE(stamps(*project.projectPath) == written);
        }
    }
}

// Costly enough that the canvas draws it from a picture, a save's preview hands it to a worker,
// where its drawing waits at a gate until the test opens it. A cheap one is drawn where it is.
class GatedPathElement : public KXPathElement {
public:
    bool costly = true;
    std::shared_ptr<QSemaphore> reached = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::atomic<int> drawnHere = 0;
    std::atomic<int> handedOver = 0;
    qint64 paintCost() const override {
        return costly ? ElementPictureCache::defaultCostlyPaintCost : KXPathElement::paintCost();
    }
    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override {
        ++drawnHere;
        KXPathElement::onPaintingSelf(canvas, paintMeta);
    }
    std::function<void(QPainter&)> paintingOffThread(const PaintMeta& paintMeta) override {
        ++handedOver;
        return [draw = KXPathElement::paintingOffThread(paintMeta), reached = reached,
                gate = gate](QPainter& canvas) {
            reached->release();
            // Once open, the gate stays open.
            gate->acquire();
            gate->release();
            draw(canvas);
        };
    }
};

TEST_F(AsyncSaveTest, APreviewWaitingForTheWorkerEndsWhenTheWorkerIsDone) {
    ElementBean record = test::rectangleRecord(20);
    record.left = 2;
    record.top = 40;
    auto slow = std::make_shared<GatedPathElement>();
    slow->initElementFromBean(record);
    record.left = 12;
    auto cheap = std::make_shared<GatedPathElement>();
    cheap->costly = false;
    cheap->initElementFromBean(record);
    // The text after it is drawn on the UI thread once the worker has drawn the slow element.
    auto text = textAt(QStringLiteral("After"), 4, 45);
    delegate.canvasElementManager().addElement(slow);
    delegate.canvasElementManager().addElement(text);
    delegate.canvasElementManager().addElement(cheap);
    slow->drawnHere = 0;
    cheap->drawnHere = 0;

    CanvasFolderProject project;
    place(project, QStringLiteral("p"));
    const auto saving = project.saveProjectAsync(delegate, false);
    ASSERT_TRUE(test::waitFor([&] { return slow->reached->available() > 0; }, 60000));
    EXPECT_FALSE(saving.isFinished());
    slow->gate->release();
    ASSERT_TRUE(finish(saving));
    EXPECT_EQ(recordCount(project), 7);
    EXPECT_EQ(slow->drawnHere, 0);
    EXPECT_EQ(slow->handedOver, 1);
    EXPECT_EQ(cheap->handedOver, 0);
    EXPECT_GT(cheap->drawnHere, 0);
    // The preview is the one a save on the calling thread draws in one go.
    CanvasFolderProject here;
    place(here, QStringLiteral("here"));
    ASSERT_TRUE(here.saveProject(delegate, false));
    const QByteArray preview = readAll(*here.projectPath + QStringLiteral("/preview.png"));
    ASSERT_FALSE(preview.isEmpty());
    EXPECT_TRUE(readAll(*project.projectPath + QStringLiteral("/preview.png")) == preview);
}

// A save after an edit takes the text of the records unchanged since the last write from that
// write; whatever the edit, the file is the one a first save of the design writes.
TEST_F(AsyncSaveTest, ASaveAfterAnEditWritesWhatAFirstSaveOfTheDesignWould) {
    auto& manager = delegate.canvasElementManager();
    const auto design = [&] {
        // Escaped in the file, and one character of two UTF-16 units.
        auto escapes = textAt(
            QStringLiteral("Quote \" back \\ tab\tline\nend 雕 ") + QString::fromUcs4(U"\U0001F98A"), 30, 10);
        manager.resetElementList({rect(QStringLiteral("lone"), 0, 1), escapes,
                                  rect(QStringLiteral("mid"), 40),
                                  group(QStringLiteral("pair"),
                                        {rect(QStringLiteral("a"), 8), picture(QStringLiteral("p"), 60)})});
        ASSERT_TRUE(picturesFiltered());
    };
    const auto move = [&](int at) {
        manager.canvasElementControlManager().translateElement(manager.elements()[at], 3, 1);
    };
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"an element moved", [&] { move(0); }},
        {"the text of escapes moved", [&] { move(1); }},
        {"an element removed from the middle", [&] { manager.removeElementList({manager.elements()[2]}); }},
        {"an element added", [&] { addRect(80); }},
        {"the order changed",
         [&] {
             ElementList order = manager.elements();
             std::rotate(order.begin(), order.begin() + 1, order.end());
             manager.resetElementList(order);
         }},
    };
    int round = 0;
    for (const Case& c : cases) {
        for (const bool async : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (async ? " (async)" : ""));
            ASSERT_NO_FATAL_FAILURE(design());
            ++round;
            CanvasFolderProject edited;
            place(edited, QStringLiteral("edited%1").arg(round));
            ASSERT_TRUE(edited.saveProject(delegate, true));
            c.edit();
            const auto saved = async ? finish(edited.saveProjectAsync(delegate, false))
                                     : edited.saveProject(delegate, false);
            ASSERT_TRUE(saved);
            CanvasFolderProject first;
            place(first, QStringLiteral("first%1").arg(round));
            ASSERT_TRUE(first.saveProject(delegate, false));
            EXPECT_EQ(projectFile(edited), projectFile(first));
            // The answer and the record hold the text the file holds.
            const QByteArray file = readAll(*edited.projectPath + QStringLiteral("/.tqproject"));
            EXPECT_TRUE(asStored(edited, *saved) == file);
            EXPECT_TRUE(asStored(edited, *edited.projectBean) == file);
            // A second edit takes its unchanged records from the text the first one made.
            move(0);
            ASSERT_TRUE(async ? finish(edited.saveProjectAsync(delegate, false))
                              : edited.saveProject(delegate, false));
            ASSERT_TRUE(first.saveProject(delegate, false));
            EXPECT_EQ(projectFile(edited), projectFile(first));
            // Nothing half-written is left beside the project.
            EXPECT_EQ(QDir(*edited.projectPath).entryList(QDir::Files | QDir::Hidden),
                      QStringList({QStringLiteral(".tqproject"), QStringLiteral("preview.png")}));
        }
    }
}

// A large design's save hands its records to the worker a few blocks at a time as it copies them, so
// it never holds a copy of every record (fresh memory for 200,000 of them costs seconds), and still
// writes what a first save of the design writes after an edit of every record, pictures named.
TEST_F(AsyncSaveTest, ALargeDesignsSaveHoldsAFewBlocksOfRecordsAndWritesWhatAFirstSaveWould) {
    auto& manager = delegate.canvasElementManager();
    constexpr qsizetype kBlocksHeld = RecordFeed::kBlocks * RecordFeed::kBlockRecords;
    constexpr qsizetype kRecords = kBlocksHeld * 2 + 100;
    ElementList members;
    for (qsizetype i = 0; i < kRecords; ++i)
        members.push_back(i == kRecords / 3 ? ElementPtr(picture(QStringLiteral("p"), 60))
                                            : ElementPtr(rect(QString::number(i), double(i % 97))));
    manager.resetElementList({group(QStringLiteral("drawing"), members), rect(QStringLiteral("lone"), 4)});
    ASSERT_TRUE(picturesFiltered());
    CanvasFolderProject project;
    place(project, QStringLiteral("large"));
    ASSERT_TRUE(finish(project.saveProjectAsync(delegate, true)));

    manager.canvasElementControlManager().translateElement(manager.elements()[0], 3, 1);
    RecordFeed::resetMostRecordsHeld();
    const quint64 printedBefore = CanvasFolderProject::recordsPrintedOnThisThread();
    ASSERT_TRUE(finish(project.saveProjectAsync(delegate, false)));
    EXPECT_GT(RecordFeed::mostRecordsHeld(), 0);
    EXPECT_LE(RecordFeed::mostRecordsHeld(), kBlocksHeld);
    // Printed on the worker, never here.
    EXPECT_EQ(CanvasFolderProject::recordsPrintedOnThisThread(), printedBefore);

    CanvasFolderProject first;
    place(first, QStringLiteral("first"));
    ASSERT_TRUE(first.saveProject(delegate, false));
    EXPECT_EQ(projectFile(project), projectFile(first));
}

// The worker writes the project file while the preview is drawn; a save that reads the canvas again
// because of an edit meanwhile throws that file away and writes the canvas as it is now.
TEST_F(AsyncSaveTest, AnEditWhileThePreviewIsDrawnIsInTheFileWritten) {
    auto slow = std::make_shared<GatedPathElement>();
    ElementBean record = test::rectangleRecord(20);
    record.left = 2;
    record.top = 40;
    slow->initElementFromBean(record);
    delegate.canvasElementManager().addElement(slow);
    CanvasFolderProject project;
    place(project, QStringLiteral("p"));
    const auto saving = project.saveProjectAsync(delegate, false);
    ASSERT_TRUE(test::waitFor([&] { return slow->reached->available() > 0; }));
    addRect(80);
    slow->gate->release();
    ASSERT_TRUE(finish(saving));
    EXPECT_EQ(recordCount(project), 6);
    EXPECT_EQ(QDir(*project.projectPath).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral(".tqproject"), QStringLiteral("preview.png")}));
    EXPECT_EQ(restoredShape(QStringLiteral("p")), QStringLiteral("lone ? pair(a p) ? new"));
}

TEST_F(AsyncSaveTest, AFailedSaveLeavesTheStoredProjectAndTheRecord) {
    CanvasFolderProject project;
    place(project, QStringLiteral("p"));
    ASSERT_TRUE(project.saveProject(delegate));
    const QByteArray stored = readAll(*project.projectPath + QStringLiteral("/.tqproject"));
    const auto records = project.recordsText();
    project.beforePictureWrite = [](const QString&) { return false; };
    addRect(80);
    const auto saving = project.saveProjectAsync(delegate);
    ASSERT_TRUE(test::waitForFuture(saving));
    EXPECT_FALSE(saving.result());
    EXPECT_EQ(readAll(*project.projectPath + QStringLiteral("/.tqproject")), stored);
    EXPECT_EQ(project.recordsText(), records);
}

// The saver's worker thread could not be made (a memory or thread limit at the first save of a
// session): that save fails at once, and the next makes its worker again and is written.
TEST_F(AsyncSaveTest, ASaveWhoseWorkerCannotStartFailsAndTheNextIsWritten) {
    CanvasFolderProject project;
    place(project, QStringLiteral("p"));
    int starts = 0;
    FolderProjectSaver::workerStartHook() = [&starts] { return ++starts > 1; };
    const auto failed = project.saveProjectAsync(delegate);
    const bool answered = test::waitForFuture(failed);
    const auto saved = answered ? finish(project.saveProjectAsync(delegate)) : std::nullopt;
    FolderProjectSaver::workerStartHook() = nullptr;
    ASSERT_TRUE(answered) << "the save whose worker never started never answered";
    EXPECT_FALSE(failed.result());
    EXPECT_TRUE(saved);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(restoredShape(QStringLiteral("p")), shape(delegate.canvasElementManager().elements()));
}

// The engraving layer shows, and the job burns at, the laser layers of the record: a save that finds
// no room still leaves the record with the layers it counted, as a save that is written does.
TEST_F(AsyncSaveTest, AFailedSaveLeavesTheRecordWithTheLayersItCounted) {
    struct Case {
        const char* name;
        bool async;
        bool recordBefore;
    };
    const Case cases[] = {
        {"on the UI thread, no record yet", false, false},
        {"on the worker, no record yet", true, false},
        {"on the UI thread, a record counted before", false, true},
        {"on the worker, a record counted before", true, true},
    };
    const auto counts = [](const std::optional<ProjectBean>& record) {
        QStringList text;
        const auto layers = record ? record->laserOptionsList() : std::nullopt;
        for (const LaserOptionsBean& layer : layers.value_or(QList<LaserOptionsBean>()))
            text << QStringLiteral("%1 %2/%3")
                        .arg(layer.layerId.value_or(QString()))
                        .arg(layer.bSelect)
                        .arg(layer.nCount);
        return text.join(QStringLiteral(", ")).toStdString();
    };
    auto& elements = delegate.canvasElementManager();
    for (const Case& c : cases) {
        CanvasFolderProject project;
        project.projectPath = root() + QStringLiteral("/") + QString::fromLatin1(c.name).replace(' ', '-');
        elements.clearSelectedElement();
        std::optional<QString> storedData;
        if (c.recordBefore) {
            ASSERT_TRUE(project.saveProject(delegate)) << c.name;
            storedData = project.recordsText();
        }
        // The stroked rectangle on the line layer, the text and the group on the fill layer.
        elements.resetSelectElement({elements.elements().front()});
        project.beforePictureWrite = [](const QString&) { return false; };  // a full disk
        const auto saved =
            c.async ? finish(project.saveProjectAsync(delegate, true)) : project.saveProject(delegate, true);
        EXPECT_FALSE(saved) << c.name;
        ASSERT_TRUE(project.projectBean) << c.name;
        EXPECT_EQ(counts(project.projectBean), "layerLine 1/1, layerFill 0/2, layerPicture 0/0") << c.name;
        EXPECT_EQ(project.recordsText(), storedData) << c.name;
    }
}

// A picture whose filter answers only when the test says, beside a rectangle.
class HeldFilterSaveTest : public FolderProjectTest {
protected:
    void SetUp() override {
        FolderProjectTest::SetUp();
        photo = picture(QStringLiteral("photo"), 60, 4);
        delegate.canvasElementManager().resetElementList({rect(QStringLiteral("lone"), 0, 1), photo});
        // Without the library the print filter shows the picture as it is.
        ASSERT_TRUE(test::waitFor([&] { return !photo->image.isNull(); }));
        project.projectPath = root() + QStringLiteral("/p");
        project.projectBean = KXCanvasProject::createProjectBean();
    }

    void TearDown() override {
        for (std::size_t i = 0; i < native.pending.size(); ++i)
            if (!native.pending[i]->future().isFinished()) native.answer(i, Qt::black);
        for (const auto& change : changes) EXPECT_TRUE(test::waitForFuture(change));
        FolderProjectTest::TearDown();
    }

    // The filter runs, and waits for the test, as the filter panel's change does.
    void changeThreshold(double threshold) {
        changes.push_back(
            photo->wrapChangeElementBeanAction([threshold](ElementBean& b) { b.printsThreshold = threshold; },
                                               {.parseCacheData = true, .nativeApi = &native}));
    }

    // The picture's threshold in the project file; -1 for none.
    static double storedThreshold(const QString& folder) {
        const QByteArray text = readAll(folder + QStringLiteral("/.tqproject"));
        const auto stored = ProjectBean::fromJson(BeanJson::parse(text, ProjectBean::kRecordName));
        if (!stored.data) return -1;
        for (const ElementBean& record : BeanJson::listFromJsonText<ElementBean>(*stored.data))
            if (record.mtype == ElementKind::bitmap) return record.printsThreshold;
        return -1;
    }

    test::FakeNativeImageHandle native;
    std::shared_ptr<KXImageElement> photo;
    CanvasFolderProject project;
    std::vector<QFuture<void>> changes;
};

// A save's fingerprints are those of the text it writes: a change taken back later is written.
TEST_F(HeldFilterSaveTest, AChangeBetweenASavesFingerprintsAndItsCopyIsWrittenWhenTakenBack) {
    const double was = photo->elementBean()->printsThreshold;
    // The picture keeps the name it was stored under, and its record is copied as it is.
    ASSERT_TRUE(project.saveProject(delegate, true));
    auto& manager = delegate.canvasElementManager();
    manager.canvasElementControlManager().translateElement(manager.elements()[0], 3, 0);
    auto [data, capture] = project.beginSave(delegate, false);
    // The records are fingerprinted, not yet copied.
    ASSERT_FALSE(project.takeRecords(data, capture, 0));
    changeThreshold(20);
    ASSERT_TRUE(project.takeRecords(data, capture, -1));
    data.preview = CanvasDelegate::rasterizeElement(capture.all).result();
    const CanvasFolderProject::Outcome outcome = data.outcome;
    const auto written = CanvasFolderProject::writeSave(std::move(data));
    ASSERT_TRUE(written);
    project.applySaved(outcome, written);
    ASSERT_EQ(storedThreshold(*project.projectPath), 20);

    changeThreshold(was);
    ASSERT_TRUE(project.saveProject(delegate, false));
    EXPECT_EQ(storedThreshold(*project.projectPath), was);
}

// The preview drawn while a filter runs shows the old filtering; once the filter answers, no record
// changes, yet the next save draws the preview again.
TEST_F(HeldFilterSaveTest, AfterAFilterAnswersTheNextSaveDrawsThePreviewAgain) {
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "async" : "on the calling thread");
        const auto save = [&](CanvasFolderProject& into) {
            return async ? finish(into.saveProjectAsync(delegate, false)) : into.saveProject(delegate, false);
        };
        ASSERT_TRUE(project.saveProject(delegate, true));
        changeThreshold(async ? 30 : 20);
        ASSERT_TRUE(save(project));
        native.answer(native.pending.size() - 1, async ? Qt::red : Qt::blue);
        ASSERT_TRUE(test::waitForFuture(changes.back()));
        ASSERT_TRUE(save(project));
        CanvasFolderProject first;
        first.projectPath = root() + QStringLiteral("/first-") + QString::number(async);
        ASSERT_TRUE(first.saveProject(delegate, false));
        const QByteArray preview = readAll(*first.projectPath + QStringLiteral("/preview.png"));
        ASSERT_FALSE(preview.isEmpty());
        EXPECT_TRUE(readAll(*project.projectPath + QStringLiteral("/preview.png")) == preview);
    }
}

// The exit saves only a canvas marked changed: a change whose filter is still running is marked at
// once, and so stored by a close before the filter answers.
TEST_F(HeldFilterSaveTest, AChangeWhoseFilterStillRunsIsMarkedAndStoredByTheExitSave) {
    ASSERT_TRUE(project.saveProject(delegate, true));
    delegate.isElementPropertyChanged = false;
    delegate.isElementListChanged = false;
    const quint64 count = delegate.elementChangeCount;
    changeThreshold(20);
    ASSERT_EQ(native.pending.size(), 1u);
    EXPECT_FALSE(changes.back().isFinished());
    EXPECT_NE(delegate.elementChangeCount, count);
    ASSERT_TRUE(delegate.isElementPropertyChanged);
    // As the exit does: what runs is finished, then a marked canvas is saved.
    project.waitForSaves();
    ASSERT_TRUE(project.saveProject(delegate, true));
    EXPECT_EQ(storedThreshold(*project.projectPath), 20);
}

}  // namespace
}  // namespace kx::folderproject

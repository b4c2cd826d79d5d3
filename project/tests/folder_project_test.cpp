#include <gtest/gtest.h>
#include <zip.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <atomic>
#include <cmath>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_iterable_ex.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/log/l.h"
#include "foundation/tests/temp_root.h"
#include "foundation/zip/zip_exception.h"
#include "project/bean/bean_json.h"
#include "project/bean/record_runs.h"
#include "project/element/kx_element_ex.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_path_element.h"
#include "project/element/kx_text_element.h"
#include "project/io/canvas_folder_project.h"
#include "project/io/canvas_zip_project.h"
#include "project/io/project_worker.h"
#include "project/product/kx_product.h"
#include "project/tests/bean_test_support.h"
#include "project/tests/folder_project_fixture.h"
#include "project/tests/project_test_support.h"

namespace kx::folderproject {
namespace {

TEST_F(FolderProjectTest, SaveAndRestoreKeepsGroupsPicturesAndBytes) {
    auto lone = rect(QStringLiteral("lone"), 0);
    auto pair =
        group(QStringLiteral("pair"), {rect(QStringLiteral("a"), 20), picture(QStringLiteral("p"), 40)});
    auto nested =
        group(QStringLiteral("outer"),
              {group(QStringLiteral("inner"), {rect(QStringLiteral("b"), 40), rect(QStringLiteral("c"), 50)}),
               picture(QStringLiteral("q"), 90)});
    delegate.canvasElementManager().resetElementList({lone, pair, nested});
    // A picture's geometry reaches its record once its first filter run is done.
    ASSERT_TRUE(test::waitFor([&] {
        for (const auto& e : delegate.canvasElementManager().allSingleElements()) {
            auto image = std::dynamic_pointer_cast<KXImageElement>(e);
            if (image && image->image.isNull()) return false;
        }
        return true;
    }));

    CanvasFolderProject project;
    const auto saved = project.saveProject(delegate);
    ASSERT_TRUE(saved);
    EXPECT_EQ(project.projectPath, CanvasFolderProject::defaultProjectPath());
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".tqproject"), QStringLiteral("preview.png")}));
    EXPECT_EQ(resFiles().size(), 2);

    CanvasFolderProject reopened;
    ElementList restored;
    ASSERT_TRUE(reopened.parseProject(restored, nullptr));
    // A nested group comes back as one group holding all its leaves.
    EXPECT_EQ(shape(restored), QStringLiteral("lone pair(a p) outer(b c q)"));
    EXPECT_EQ(restored[1]->paintState().elementUuid, pair->paintState().elementUuid);
    auto q = std::dynamic_pointer_cast<KXImageElement>(
        std::static_pointer_cast<ElementGroupPainter>(restored[2])->children()[2]);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->originalImage.pixelColor(0, 0), QColor(90, 90, 90));
    ASSERT_TRUE(test::waitFor([&] {
        for (const auto& e : CanvasElementIterableEx::getAllSingleElement(restored)) {
            auto image = std::dynamic_pointer_cast<KXImageElement>(e);
            if (image && image->image.isNull()) return false;
        }
        return true;
    }));

    // Saving the reopened project again without new pictures writes the same project file.
    const QByteArray first = readAll(folder() + QStringLiteral("/.tqproject"));
    CanvasDelegate second;
    second.canvasElementManager().resetElementList(restored);
    // As the restore does: the project takes the record and knows the pictures it read.
    reopened.projectBean = *saved;
    reopened.notePictures(restored);
    ASSERT_TRUE(reopened.saveProject(second, false));
    EXPECT_EQ(QString::fromUtf8(readAll(folder() + QStringLiteral("/.tqproject"))).toStdString(),
              QString::fromUtf8(first).toStdString());
    EXPECT_EQ(resFiles().size(), 2);
}

TEST_F(FolderProjectTest, TheProjectFileIsLaidOutAsOneTreeWouldBeWhateverItsTextsHold) {
    // A long text of characters outside the basic plane, between escaped ones: the file is written in
    // pieces, and one of the two leads puts a piece's end inside a surrogate pair.
    QString body = QStringLiteral("quote\" back\\ line\n tab\t bell\u0007 é 中 ");
    for (int i = 0; i < 150000; ++i) body += QString::fromUtf8("\xF0\x9F\x98\x80");
    body += QStringLiteral(" end\"");
    const auto textElement = [](const QString& text, double left) {
        auto element = std::make_shared<KXTextElement>();
        ElementBean record;
        record.mtype = 10001;
        record.text = text;
        record.left = left;
        element->initElementFromBean(record);
        return element;
    };
    for (const QString& lead : {QStringLiteral("x"), QStringLiteral("xy")}) {
        SCOPED_TRACE(lead.toStdString());
        delegate.canvasElementManager().resetElementList(
            {textElement(lead, 0), rect(QStringLiteral("r"), 4), textElement(body, 8)});
        CanvasFolderProject project;
        project.projectPath = folder();
        const auto saved = project.saveProject(delegate, false);
        ASSERT_TRUE(saved);

        const QByteArray file = readAll(folder() + QStringLiteral("/.tqproject"));
        const ProjectBean stored = ProjectBean::fromJson(BeanJson::parse(file, ProjectBean::kRecordName));
        EXPECT_TRUE(BeanJson::toJsonBytes(stored.toJson()) == file);
        ASSERT_TRUE(stored.data);
        // Read back from the file, the records' text is the one written.
        EXPECT_TRUE(project.recordsText() == stored.data);
        const QList<ElementBean> records = BeanJson::listFromJsonText<ElementBean>(*stored.data);
        ASSERT_EQ(records.size(), 3);
        EXPECT_TRUE(records[2].text == body);
        Json tree = Json::array();
        for (const ElementBean& record : records) tree.push_back(record.toJson());
        EXPECT_TRUE(BeanJson::toJsonString(tree) == *stored.data);
    }
}

TEST_F(FolderProjectTest, AWrittenProjectFileMatchesItsGoldenFileByteForByte) {
    // Every key of a record, texts in Chinese with every kind of escape, numbers the printer shortens
    // or writes as exponents, a group and a picture: the file is compared whole with the one saved
    // before the writer changed.
    CanvasFolderProject::SaveData data;
    data.folder = folder();
    data.saveRes = false;
    data.bean = ProjectBean::fromJson(
        BeanJson::parse(test::readTestData("project_full.tqproject"), ProjectBean::kRecordName));
    data.records = BeanJson::listFromJsonText<ElementBean>(
        QString::fromUtf8(test::readTestData("save_golden_records.json")));
    data.records.append(
        ElementBean::fromJson(BeanJson::parse(test::readTestData("element_all_keys.json"), "golden")));
    ASSERT_EQ(data.records.size(), 4);
    ASSERT_TRUE(data.records[2].imageOriginalUri);
    data.pictures.append({*data.records[2].imageOriginalUri, test::twoToneImage(6, 3, 10, 200), true});
    const auto saved = CanvasFolderProject::writeSave(data);
    ASSERT_TRUE(saved);
    const QByteArray golden = test::readTestData("save_golden.tqproject");
    ASSERT_FALSE(golden.isEmpty());
    const QByteArray written = readAll(folder() + QStringLiteral("/.tqproject"));
    EXPECT_EQ(written.toStdString(), golden.toStdString());
}

TEST_F(FolderProjectTest, ASavePrintsItsRecordsWithoutATreeOfEach) {
    CanvasFolderProject::SaveData data;
    data.folder = folder();
    data.saveRes = false;
    data.bean = ProjectBean::fromJson(
        BeanJson::parse(test::readTestData("project_full.tqproject"), ProjectBean::kRecordName));
    const ElementBean full =
        ElementBean::fromJson(BeanJson::parse(test::readTestData("element_all_keys.json"), "test"));
    for (int i = 0; i < 40; ++i) {
        ElementBean record = i % 2 == 0 ? test::rectangleRecord(1 + i) : full;
        record.left = -3848.4016752 + i;
        record.imageOriginalUri.reset();
        data.records.append(record);
    }
    const QList<ElementBean> records = data.records;
    const quint64 treesBefore = ElementBean::treesBuiltOnThisThread();
    const auto saved = CanvasFolderProject::writeSave(data);
    EXPECT_EQ(ElementBean::treesBuiltOnThisThread() - treesBefore, 0u);
    ASSERT_TRUE(saved);

    Json tree = Json::array();
    for (const ElementBean& record : records) tree.push_back(record.toJson());
    const QByteArray file = readAll(folder() + QStringLiteral("/.tqproject"));
    EXPECT_TRUE(*ProjectBean::fromJson(BeanJson::parse(file, ProjectBean::kRecordName)).data ==
                BeanJson::toJsonString(tree));
}

TEST_F(FolderProjectTest, ANewSaveReplacesPicturesOnlyAfterTheProjectIsWritten) {
    delegate.canvasElementManager().resetElementList({picture(QStringLiteral("p"), 10)});
    CanvasFolderProject project;
    ASSERT_TRUE(project.saveProject(delegate));
    const QStringList oldPictures = resFiles();
    const QByteArray oldProject = readAll(folder() + QStringLiteral("/.tqproject"));

    // A picture that cannot be written ends the save; the stored project stays whole.
    project.beforePictureWrite = [](const QString&) { return false; };
    EXPECT_FALSE(project.saveProject(delegate));
    EXPECT_EQ(readAll(folder() + QStringLiteral("/.tqproject")), oldProject);
    EXPECT_EQ(resFiles(), oldPictures);
    ElementList restored;
    CanvasFolderProject reader;
    ASSERT_TRUE(reader.parseProject(restored, nullptr));
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_FALSE(std::static_pointer_cast<KXImageElement>(restored[0])->originalImage.isNull());

    project.beforePictureWrite = nullptr;
    ASSERT_TRUE(project.saveProject(delegate));
    EXPECT_EQ(resFiles().size(), 1);
    EXPECT_NE(resFiles(), oldPictures);
}

TEST_F(FolderProjectTest, PicturePathsOutsideTheProjectAreNotRead) {
    QDir().mkpath(folder());
    test::twoToneImage(4, 4, 0, 0).save(root() + QStringLiteral("/secret.png"));
    ElementBean bean;
    bean.mtype = ElementKind::bitmap;
    bean.width = 4;
    bean.height = 4;
    QList<ElementBean> records;
    for (const QString& uri : {QStringLiteral("../secret.png"), QStringLiteral("res/../../secret.png"),
                               QStringLiteral("file://") + root() + QStringLiteral("/secret.png"),
                               root() + QStringLiteral("/secret.png")}) {
        bean.imageOriginalUri = uri;
        records.append(bean);
    }
    ProjectBean project = KXCanvasProject::createProjectBean();
    project.data = BeanJson::listToJsonText(records);
    QFile file(folder() + QStringLiteral("/.tqproject"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(BeanJson::toJsonBytes(project.toJson()));
    file.close();

    CanvasFolderProject reader;
    ElementList restored;
    ASSERT_TRUE(reader.parseProject(restored, nullptr));
    ASSERT_EQ(restored.size(), 4u);
    for (const auto& element : restored) {
        EXPECT_TRUE(std::static_pointer_cast<KXImageElement>(element)->originalImage.isNull())
            << element->toString().toStdString();
    }
}

TEST_F(FolderProjectTest, ADamagedProjectIsMovedAsideAndReported) {
    QDir().mkpath(folder());
    QFile file(folder() + QStringLiteral("/.tqproject"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"version\": ");
    file.close();

    KXProduct product;
    QString reported;
    auto opened = KXCanvasProject::openProject(
        product, [](const ProjectBean&, const ElementList&) { return true; },
        [&](const QString& movedTo, const QString&) { reported = movedTo; });
    EXPECT_FALSE(opened.result());
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/.tqproject")));
    EXPECT_TRUE(QFile::exists(reported));
}

// The design page's restore: read and parsed away from the calling thread, answered on it; a
// damaged project is set aside and reported there too.
TEST_F(FolderProjectTest, TheStoredProjectIsReadOnAWorkerAndADamagedOneSetAside) {
    CanvasFolderProject writer;
    delegate.canvasElementManager().resetElementList({rect(QStringLiteral("stored"), 0)});
    ASSERT_TRUE(writer.saveProject(delegate));

    std::atomic<QThread*> readOn = nullptr;
    ProjectWorker::gate() = [&](const char* work) {
        if (qstrcmp(work, "project") == 0) readOn = QThread::currentThread();
    };
    KXProduct product;
    auto read = KXCanvasProject::readStoredProjectAsync(product);
    ASSERT_TRUE(test::waitForFuture(read));
    ProjectWorker::gate() = nullptr;
    EXPECT_NE(readOn.load(), nullptr);
    EXPECT_NE(readOn.load(), QThread::currentThread());
    ASSERT_TRUE(read.result());
    EXPECT_EQ(shape(read.result()->elements), QStringLiteral("stored"));
    EXPECT_TRUE(product.canvasDelegate().canvasElementManager().elements().empty());

    QFile file(folder() + QStringLiteral("/.tqproject"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"version\": ");
    file.close();
    QString reported;
    auto damaged = KXCanvasProject::readStoredProjectAsync(
        product, [&](const QString& movedTo, const QString&) { reported = movedTo; });
    ASSERT_TRUE(test::waitForFuture(damaged));
    EXPECT_FALSE(damaged.result());
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/.tqproject")));
    EXPECT_TRUE(QFile::exists(reported));
}

// 1e308 mm is a number, but not once it is turned into logical pixels: such a record would leave the
// canvas blank and its saves failing. So would a scale or skew that carries a small element's drawn
// bounds that far. It is left out, from the stored project and from an archive alike; the rest of the
// design comes back and saves. An angle turns the square whatever its size: it stays.
TEST_F(FolderProjectTest, ARecordBeyondTheCanvasIsLeftOutAndTheRestRestoresAndSaves) {
    struct Case {
        const char* name;
        std::optional<double> ElementBean::*field;
        double value;
        bool leftOut = true;
    };
    const Case cases[] = {
        {"a width that overflows", &ElementBean::width, 1e308},
        {"a left that overflows", &ElementBean::left, -1e308},
        {"a height of two kilometres", &ElementBean::height, 2e6},
        {"a top of two kilometres", &ElementBean::top, 2e6},
        {"a horizontal scale that overflows", &ElementBean::scaleX, 1e308},
        {"a vertical scale that overflows the other way", &ElementBean::scaleY, -1e308},
        {"a horizontal scale of 1e300", &ElementBean::scaleX, 1e300},
        {"a right-angle skew", &ElementBean::skewX, 90},
        {"an angle of 1e308 degrees", &ElementBean::angle, 1e308, false},
    };
    // The design as the saves after the restore see it.
    const auto savesWhole = [&](const Case& c, CanvasFolderProject& project, CanvasDelegate& canvas) {
        EXPECT_EQ(shape(canvas.canvasElementManager().elements()).toStdString(),
                  c.leftOut ? "kept" : "absurd kept");
        const auto saved = project.saveProject(canvas, true);
        ASSERT_TRUE(saved);
        if (c.leftOut)
            EXPECT_NEAR(saved->width.value_or(0), 10, 1e-6);
        else  // turned about its corner, the square stays within two of its diagonals of it
            EXPECT_LT(saved->width.value_or(0), 4 * 10 * std::sqrt(2.0));
        EXPECT_FALSE(QImage(folder() + QStringLiteral("/preview.png")).isNull());
        const auto async = project.saveProjectAsync(canvas, true);
        ASSERT_TRUE(test::waitForFuture(async));
        EXPECT_TRUE(async.result());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementBean absurd = test::rectangleRecord(10);
        absurd.name = QStringLiteral("absurd");
        absurd.*c.field = c.value;
        ElementBean kept = test::rectangleRecord(10);
        kept.name = QStringLiteral("kept");
        const QList<ElementBean> records{absurd, kept};
        ProjectBean stored = KXCanvasProject::createProjectBean();
        stored.data = BeanJson::listToJsonText(records);
        QDir().mkpath(folder());
        QFile file(folder() + QStringLiteral("/.tqproject"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(BeanJson::toJsonBytes(stored.toJson()));
        file.close();

        {
            SCOPED_TRACE("restored");
            KXProduct product;
            auto opened = KXCanvasProject::openProject(
                product, [](const ProjectBean&, const ElementList&) { return true; });
            ASSERT_TRUE(opened.result());
            savesWhole(c, product.canvasProject(), product.canvasDelegate());
        }
        {
            SCOPED_TRACE("from an archive");
            const QString archive = root() + QStringLiteral("/absurd.tq2");
            test::writeArchive(archive, records);
            ElementList read;
            CanvasZipProject(archive).parseProject(read);
            CanvasDelegate canvas;
            canvas.canvasElementManager().resetElementList(read);
            CanvasFolderProject project;
            savesWhole(c, project, canvas);
        }
    }
}

// A group whose members are all left out restores nothing, and each member is read once: read again
// for every member, a group of a few thousand would hold up the restore for minutes and its warnings
// push everything else out of the log.
TEST_F(FolderProjectTest, AGroupWhoseMembersAreAllLeftOutIsReadOnce) {
    constexpr int kMembers = 40;
    QList<ElementBean> records;
    for (int i = 0; i < kMembers; ++i) {
        ElementBean absurd = test::rectangleRecord(10);
        absurd.name = QStringLiteral("absurd%1").arg(i);
        absurd.scaleX = 1e308;
        absurd.groupId = QStringLiteral("g");
        absurd.groupName = QStringLiteral("group");
        records << absurd;
    }
    ElementBean kept = test::rectangleRecord(10);
    kept.name = QStringLiteral("kept");
    records << kept;
    ProjectBean stored = KXCanvasProject::createProjectBean();
    stored.data = BeanJson::listToJsonText(records);
    QDir().mkpath(folder());
    QFile file(folder() + QStringLiteral("/.tqproject"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(BeanJson::toJsonBytes(stored.toJson()));
    file.close();

    QStringList leftOut;
    const auto savedHook = L::instance().outputHook();
    L::instance().setOutputHook([&](const QString& line) {
        if (line.contains(QStringLiteral("已丢弃"))) leftOut << line;
    });
    KXProduct product;
    auto opened =
        KXCanvasProject::openProject(product, [](const ProjectBean&, const ElementList&) { return true; });
    L::instance().setOutputHook(savedHook);
    ASSERT_TRUE(opened.result());
    EXPECT_EQ(shape(product.canvasDelegate().canvasElementManager().elements()), QStringLiteral("kept"));
    EXPECT_EQ(leftOut.size(), kMembers);
}

TEST_F(FolderProjectTest, OpenReplacesTheCanvasOrSavesOverTheStoredProject) {
    CanvasFolderProject writer;
    delegate.canvasElementManager().resetElementList({rect(QStringLiteral("stored"), 0)});
    ASSERT_TRUE(writer.saveProject(delegate));

    KXProduct product;
    product.canvasDelegate().canvasElementManager().resetElementList({rect(QStringLiteral("current"), 0)});
    auto declined =
        KXCanvasProject::openProject(product, [](const ProjectBean&, const ElementList&) { return false; });
    ASSERT_TRUE(declined.result());
    EXPECT_EQ(shape(product.canvasDelegate().canvasElementManager().elements()), QStringLiteral("current"));

    product.canvasDelegate().canvasElementManager().resetElementList({});
    auto accepted = KXCanvasProject::openProject(
        product, [](const ProjectBean&, const ElementList&) { return std::nullopt; });
    ASSERT_TRUE(accepted.result());
    EXPECT_EQ(shape(product.canvasDelegate().canvasElementManager().elements()), QStringLiteral("current"));
}

TEST_F(FolderProjectTest, LayerCountsFileEachTopLevelElement) {
    ElementBean text;
    text.mtype = ElementKind::text;
    text.text = QStringLiteral("t");
    text.paintStyle = 1;
    auto textElement = std::make_shared<KXTextElement>();
    textElement->initElementFromBean(text);
    delegate.canvasElementManager().resetElementList(
        {rect(QStringLiteral("r"), 0, 1), textElement, picture(QStringLiteral("p"), 10, 5)});
    delegate.canvasElementManager().resetSelectElement({textElement});
    ProjectBean bean = KXCanvasProject::createProjectBean();
    KXCanvasProject::updateLayer(delegate, bean);
    const auto layers = *bean.laserOptionsList();
    EXPECT_EQ(layers[0].nCount, 1);
    EXPECT_EQ(layers[1].nCount, 1);
    EXPECT_EQ(layers[2].nCount, 1);
    EXPECT_EQ(layers[1].bSelect, 1);
    EXPECT_EQ(layers[0].bSelect, 0);
}

// A save copies a large drawing's records a slice at a time; the slices together hold what one
// reading holds, the pictures' sources where their records are.
TEST_F(FolderProjectTest, RecordsTakenInSlicesAreThoseOfOneReading) {
    ElementList singles;
    for (int i = 0; i < 150; ++i)
        singles.push_back(i % 50 == 7 ? ElementPtr(picture(QString::number(i), 10 + i))
                                      : ElementPtr(rect(QString::number(i), i)));
    ElementList top{group(QStringLiteral("g"), ElementList(singles.begin(), singles.begin() + 100))};
    top.insert(top.end(), singles.begin() + 100, singles.end());
    delegate.canvasElementManager().resetElementList(top);

    ProjectBean whole = KXCanvasProject::createProjectBean();
    ProjectBean sliced = whole;
    const auto once = KXCanvasProject::captureProjectBean(delegate, whole);
    auto capture = KXCanvasProject::beginCapture(delegate, sliced);
    EXPECT_TRUE(capture.records.isEmpty());
    int slices = 1;
    while (!KXCanvasProject::takeRecords(capture, 0)) ++slices;
    EXPECT_EQ(slices, 3);  // 64 records a slice when the budget is spent at once

    ASSERT_EQ(capture.records.size(), 150);
    EXPECT_TRUE(capture.records == once.records);
    ASSERT_EQ(capture.sources.size(), once.sources.size());
    for (qsizetype i = 0; i < capture.sources.size(); ++i) {
        EXPECT_EQ(capture.sources[i].record, once.sources[i].record);
        EXPECT_EQ(capture.sources[i].element.lock(), once.sources[i].element.lock());
    }
    EXPECT_EQ(sliced.toJson(), whole.toJson());
}

// A save's start reads no record: each record's group and its hidden and locked state are brought up
// to date as the steps after it reach the record, so no step of a large design's save holds the
// window longer than one of a small design's.
TEST_F(FolderProjectTest, ASavesStartReachesNoRecordAndEachStepOnlyASlice) {
    ElementList members;
    for (int i = 0; i < 1000; ++i) members.push_back(rect(QString::number(i), i % 50));
    auto inner = group(QStringLiteral("inner"), {rect(QStringLiteral("x"), 1), rect(QStringLiteral("y"), 2)});
    inner->setIsLockOperate(true);
    members.push_back(inner);
    auto drawing = group(QStringLiteral("drawing"), members);
    drawing->setIsVisible(false);
    auto lone = rect(QStringLiteral("lone"), 0);
    delegate.canvasElementManager().resetElementList({drawing, lone});
    const ElementList leaves = delegate.canvasElementManager().allSingleElements();
    ASSERT_EQ(leaves.size(), 1003u);
    // Stale, as records are after their elements were grouped, hidden or locked since the last save.
    for (const auto& leaf : leaves) {
        ElementBean* record = KXElementEx::elementBean(leaf.get());
        record->groupName = QStringLiteral("stale");
        record->isVisible = true;
        record->isLock = false;
    }
    const auto reached = [&] {
        return std::count_if(leaves.begin(), leaves.end(), [](const ElementPtr& leaf) {
            return KXElementEx::elementBean(leaf.get())->groupName != QStringLiteral("stale");
        });
    };

    CanvasFolderProject project;
    project.projectBean = KXCanvasProject::createProjectBean();
    auto [data, capture] = project.beginSave(delegate, false);
    EXPECT_EQ(reached(), 0);
    ASSERT_FALSE(project.takeRecords(data, capture, 0));
    // One slice of 64, and the one met to learn whether the walk is at its end.
    EXPECT_LE(reached(), 65);
    while (!project.takeRecords(data, capture, 0)) {
    }
    EXPECT_EQ(reached(), 1003);

    // The records written are as the canvas shows them: the top group's name on every member, the
    // group's hidden state and the inner group's lock on the records of their leaves.
    ASSERT_EQ(data.records.size(), 1003);
    for (qsizetype i = 0; i < 1000; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.records[i].groupId, drawing->paintState().elementUuid);
        EXPECT_EQ(data.records[i].groupName, QStringLiteral("drawing"));
        EXPECT_FALSE(data.records[i].isVisible);
        EXPECT_FALSE(data.records[i].isLock);
    }
    for (const qsizetype i : {1000, 1001}) {
        EXPECT_EQ(data.records[i].groupName, QStringLiteral("drawing"));
        EXPECT_FALSE(data.records[i].isVisible);
        EXPECT_TRUE(data.records[i].isLock);
    }
    EXPECT_EQ(data.records[1002].name, QStringLiteral("lone"));
    EXPECT_FALSE(data.records[1002].groupId);
    EXPECT_FALSE(data.records[1002].groupName);
    EXPECT_TRUE(data.records[1002].isVisible);
    EXPECT_FALSE(data.records[1002].isLock);

    // The asynchronous saver's first step, taken as it is asked, reaches none either.
    for (const auto& leaf : leaves) KXElementEx::elementBean(leaf.get())->groupName = QStringLiteral("stale");
    const auto saving = project.saveProjectAsync(delegate, false);
    EXPECT_EQ(reached(), 0);
    ASSERT_TRUE(test::waitForFuture(saving));
    ASSERT_TRUE(saving.result());
    EXPECT_EQ(reached(), 1003);
}

TEST_F(FolderProjectTest, RecordsAreSortedIntoElementsByKind) {
    auto bean = [](qint64 mtype, std::optional<QString> groupId = std::nullopt) {
        ElementBean b;
        b.mtype = mtype;
        b.width = 1;
        b.height = 1;
        b.groupId = groupId;
        return b;
    };
    const auto list = KXCanvasProject::parseElementBeanList(
        {bean(10011), bean(ElementKind::qrCode), bean(ElementKind::text),
         bean(ElementKind::rectangle, QStringLiteral("alone")), bean(ElementKind::raw)});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<KXImageElement>((*list)[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<KXTextElement>((*list)[1]));
    // A group identifier shared by no other record gives a single element.
    EXPECT_TRUE(std::dynamic_pointer_cast<KXPathElement>((*list)[2]));
    EXPECT_FALSE(KXCanvasProject::parseElementBeanList({}));
}

// A restore's worker makes a large design's elements on the pool, a run of records to each task, then
// puts them in order and gathers the groups: the same elements as one made after the other.
TEST_F(FolderProjectTest, ElementsMadeOnThePoolComeInOrderAndInTheirGroups) {
    QList<ElementBean> records;
    for (int i = 0; i < 700; ++i) {
        ElementBean record = test::rectangleRecord(1 + i % 7);
        record.uuid = QStringLiteral("r%1").arg(i);
        // A group whose members are spread over every run, one inside one run, one of a single member.
        if (i % 3 == 0) record.groupId = QStringLiteral("spread");
        if (i >= 300 && i < 310) record.groupId = QStringLiteral("within");
        if (i == 520) record.groupId = QStringLiteral("alone");
        record.groupName = record.groupId;
        // Beyond the canvas: dropped, in a group and on its own.
        if (i == 255 || i == 256) record.left = 1e9;
        records.append(record);
    }
    const auto shape = [](const ElementList& list) {
        QStringList out;
        for (const ElementPtr& element : list) {
            QString line = element->paintState().elementUuid;
            if (const auto group = std::dynamic_pointer_cast<ElementGroupPainter>(element)) {
                line += QStringLiteral(" %1:").arg(group->paintState().elementName.value_or(QString()));
                for (const ElementPtr& child : group->children())
                    line += u' ' + child->paintState().elementUuid;
            }
            out.append(line);
        }
        return out;
    };
    const quint64 before = RecordRuns::recordsOnTasks();
    QList<ElementBean> moved = records;
    const auto pooled =
        KXCanvasProject::parseElementBeanList(std::move(moved), true, KXCanvasProject::TextLayout::deferred);
    EXPECT_EQ(RecordRuns::recordsOnTasks() - before, 700u);
    // Laid out as they are made, or left to the caller: made here.
    const auto here = KXCanvasProject::parseElementBeanList(records, true, KXCanvasProject::TextLayout::now);
    const auto kept =
        KXCanvasProject::parseElementBeanList(records, true, KXCanvasProject::TextLayout::deferred);
    EXPECT_EQ(RecordRuns::recordsOnTasks() - before, 700u);
    ASSERT_TRUE(pooled && here && kept);
    const QStringList made = shape(*pooled);
    EXPECT_EQ(made, shape(*here));
    EXPECT_EQ(made, shape(*kept));
    // The spread group where its first member stood, without the members the other group took or
    // the canvas could not; the other group whole; the single member and the other singles as they
    // were, but for the one beyond the canvas.
    ASSERT_EQ(made.size(), 461);
    EXPECT_TRUE(made[0].startsWith(QStringLiteral("spread spread: r0 r3 r6 "))) << made[0].toStdString();
    EXPECT_EQ(made[0].count(u' '), 230);
    EXPECT_FALSE(made[0].contains(QStringLiteral(" r255 ")));
    EXPECT_FALSE(made[0].contains(QStringLiteral(" r300 ")));
    EXPECT_EQ(made[1], QStringLiteral("r1"));
    EXPECT_FALSE(made.contains(QStringLiteral("r256")));
    EXPECT_TRUE(made.contains(QStringLiteral("r520")));
    EXPECT_TRUE(
        made.contains(QStringLiteral("within within: r300 r301 r302 r303 r304 r305 r306 r307 r308 r309")));
}

TEST_F(FolderProjectTest, EveryKindBecomesTheElementOfItsFamily) {
    for (const ElementKind::Row& row : ElementKind::rows()) {
        ElementBean bean;
        bean.mtype = row.code;
        bean.width = 1;
        bean.height = 1;
        const ElementPtr element = KXCanvasProject::parseElementBean(bean);
        switch (row.family) {
            case ElementKind::Family::path:
                EXPECT_TRUE(std::dynamic_pointer_cast<KXPathElement>(element)) << row.code;
                break;
            case ElementKind::Family::text:
                EXPECT_TRUE(std::dynamic_pointer_cast<KXTextElement>(element)) << row.code;
                break;
            case ElementKind::Family::image:
                EXPECT_TRUE(std::dynamic_pointer_cast<KXImageElement>(element)) << row.code;
                break;
            case ElementKind::Family::none:
                EXPECT_FALSE(element) << row.code;
                break;
        }
    }
}

// An archive written with libzip directly, so entry names the program's own writer refuses fit in.
void writeArchive(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(archive);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_GE(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

TEST_F(FolderProjectTest, ArchivePicturesAreReadOnlyFromInsideTheArchive) {
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        test::twoToneImage(4, 2, 30, 30).save(&buffer, "PNG");
    }
    ElementBean inside;
    inside.mtype = ElementKind::bitmap;
    inside.imageFilter = 6;
    inside.imageOriginalUri = QStringLiteral("res/a.png");
    ElementBean outside = inside;
    outside.imageOriginalUri = QStringLiteral("../res/a.png");
    ProjectBean project = KXCanvasProject::createProjectBean();
    project.data = BeanJson::listToJsonText(QList<ElementBean>{inside, outside});
    const QByteArray json = BeanJson::toJsonBytes(project.toJson());

    const QString good = root() + QStringLiteral("/good.tq2");
    writeArchive(good, {{QStringLiteral(".tqproject"), json}, {QStringLiteral("res/a.png"), png}});
    ElementList list;
    CanvasZipProject(good).parseProject(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<KXImageElement>(list[0])->originalImage.size(), QSize(4, 2));
    EXPECT_TRUE(std::static_pointer_cast<KXImageElement>(list[1])->originalImage.isNull());

    const QString evil = root() + QStringLiteral("/evil.tq2");
    writeArchive(evil, {{QStringLiteral(".tqproject"), json}, {QStringLiteral("../res/a.png"), png}});
    ElementList none;
    EXPECT_THROW(CanvasZipProject(evil).parseProject(none), ZipException);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace kx::folderproject

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <tuple>

#include "app/tests/gui_design_fixture.h"
#include "canvas/element/element_painter.h"
#include "foundation/util/file_folders.h"
#include "foundation/util/image_ex.h"
#include "project/bean/bean_json.h"
#include "project/io/canvas_folder_project.h"
#include "project/tests/project_test_support.h"

namespace kx::test {
namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString storedProjectFile() {
    return CanvasFolderProject::defaultProjectPath() + QLatin1Char('/') +
           QLatin1String(CanvasFolderProject::kProjectFile);
}

// The names of the element records stored now.
QStringList storedNames() {
    const QJsonObject project = QJsonDocument::fromJson(readFile(storedProjectFile())).object();
    const QJsonArray records =
        QJsonDocument::fromJson(project.value(QStringLiteral("data")).toString().toUtf8()).array();
    QStringList names;
    for (const QJsonValue& record : records)
        names << record.toObject().value(QStringLiteral("name")).toString();
    names.sort();
    return names;
}

// The names of the canvas's single elements.
QStringList namesOnCanvas(const ElementList& singles) {
    QStringList names;
    for (const auto& element : singles) names << element->paintState().elementName.value_or(QString());
    names.sort();
    return names;
}

// A record beside a normal rectangle, each with a number no bed has room for.
struct OddRecord {
    const char* name;
    std::optional<double> ElementBean::*field;
    double value;
    // An angle turns the square whatever its size: it stays.
    bool leftOut = true;
};

void PrintTo(const OddRecord& odd, std::ostream* out) {
    *out << odd.name;
}

const OddRecord kOddRecords[] = {
    {"ScaleXOverflows", &ElementBean::scaleX, 1e308},
    {"ScaleYOverflowsNegative", &ElementBean::scaleY, -1e308},
    {"AngleOf1e308", &ElementBean::angle, 1e308, false},
    {"ScaleXOf1e300", &ElementBean::scaleX, 1e300},
    {"RightAngleSkew", &ElementBean::skewX, 90},
};

class GuiOddRecord : public GuiDesignFixture,
                     public ::testing::WithParamInterface<std::tuple<OddRecord, bool>> {
protected:
    static bool marksClear() {
        const CanvasDelegate& delegate = product().canvasDelegate();
        return !delegate.isElementListChanged && !delegate.isElementPropertyChanged;
    }

    // A tap on the empty canvas a little below and right of the design leaves nothing selected.
    void tapBeside(KXCreationPage* page) {
        QRectF drawn;
        for (const auto& element : elements().elements()) drawn |= *element->elementsBounds();
        const CanvasViewBox& view = product().canvasDelegate().canvasViewBox();
        ASSERT_NO_FATAL_FAILURE(
            tapScene(page, view.toScenePoint(view.toViewPoint(drawn.bottomRight()) + QPointF(40, 40))));
        ASSERT_TRUE(waitUntil([] { return !elements().isSelectedElement(); }));
    }
};

// The odd record, from the stored project or from an archive the album opens, does not come onto the
// canvas; the rest does, the frame preview selects it all, so does Ctrl+A, and the save button saves.
TEST_P(GuiOddRecord, TheRestOfTheDesignComesSelectsAndSaves) {
    const auto& [odd, archive] = GetParam();
    // Well inside the bed, so the frame preview traces it, turned or not.
    ElementBean absurd = rectangleRecord(10);
    absurd.name = QStringLiteral("absurd");
    absurd.left = absurd.top = 30;
    absurd.*odd.field = odd.value;
    ElementBean kept = rectangleRecord(10);
    kept.name = QStringLiteral("kept");
    kept.left = kept.top = 30;
    const QList<ElementBean> records{absurd, kept};

    startApp();
    connectThroughScreen();
    if (archive) {
        const QString file = fileFolder(QStringLiteral("imports")) + QStringLiteral("/odd.tq2");
        writeArchive(file, records);
        shellHost.albumPicker = [file] { return picked(file); };
        click(home()->albumTile());
    } else {
        ProjectBean stored = KXCanvasProject::createProjectBean();
        stored.data = BeanJson::listToJsonText(records);
        ASSERT_TRUE(writeFile(storedProjectFile(), BeanJson::toJsonBytes(stored.toJson())));
        ASSERT_NO_FATAL_FAILURE(restoreFromCreation());
    }
    QStringList expected{QStringLiteral("kept")};
    if (!odd.leftOut) expected << QStringLiteral("absurd");
    expected.sort();
    ASSERT_TRUE(waitUntil([&] { return designPage() && !elements().elements().empty(); }));
    ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog() && !dialogs()->isVisible(); }));
    KXCreationPage* page = designPage();
    settle();
    EXPECT_EQ(namesOnCanvas(elements().allSingleElements()).join(QLatin1Char(' ')).toStdString(),
              expected.join(QLatin1Char(' ')).toStdString());

    // Nothing selected: the frame preview selects everything itself.
    ASSERT_NO_FATAL_FAILURE(tapBeside(page));
    PreviewLayer* preview = openPreview(page);
    ASSERT_TRUE(preview);
    ASSERT_TRUE(waitUntil([] { return elements().isSelectedElement(); }));
    settle();
    clickWhereShown(preview->exitButton());
    ASSERT_TRUE(waitUntil([&] { return !preview->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(tapBeside(page));

    QTest::keyClick(app->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(
        waitUntil([] { return elements().selectedElementCount() == int(elements().elements().size()); }));
    settle();

    // A change, so the save button has something to save.
    ASSERT_NO_FATAL_FAILURE(addRectangle(page));
    clickWhereShown(page->saveButton());
    ASSERT_TRUE(waitUntil([] { return marksClear(); })) << "the save never ended";
    expected << QStringLiteral("Shape");
    expected.sort();
    EXPECT_EQ(storedNames().join(QLatin1Char(' ')).toStdString(),
              expected.join(QLatin1Char(' ')).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Records, GuiOddRecord,
                         ::testing::Combine(::testing::ValuesIn(kOddRecords), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<OddRecord, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "FromAnArchive" : "Restored");
                         });

// Every file below the file folder with these bytes, the live project folder left out.
QStringList copiesOf(const QByteArray& bytes) {
    const QString live = CanvasFolderProject::defaultProjectPath() + QLatin1Char('/');
    QStringList found;
    QDirIterator files(fileDirectory(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!path.startsWith(live) && readFile(path) == bytes) found << path;
    }
    return found;
}

class GuiDamagedProject : public GuiDesignFixture {};

// A stored project that cannot be read restores nothing; the design made instead and saved with the
// save button leaves the set-aside project whole, both its pictures with it.
TEST_F(GuiDamagedProject, TheSetAsideProjectKeepsItsPicturesAfterTheNextSave) {
    const QString folder = CanvasFolderProject::defaultProjectPath();
    QList<ElementBean> records;
    QList<QByteArray> pictures;
    for (const QRgb colour : {0xff336699u, 0xff993366u}) {
        QImage image(6, 4, QImage::Format_RGBA8888);
        image.fill(QColor::fromRgb(colour));
        pictures << ImageEx::toBytes(image).value_or(QByteArray());
        ElementBean picture;
        picture.mtype = ElementKind::bitmap;
        picture.width = 6;
        picture.height = 4;
        picture.imageFilter = 6;
        picture.imageOriginalUri = QStringLiteral("res/%1.png").arg(records.size());
        records << picture;
        ASSERT_TRUE(writeFile(folder + QLatin1Char('/') + *picture.imageOriginalUri, pictures.back()));
    }
    ElementBean odd = rectangleRecord(10);
    odd.width = 4242.25;
    records << odd;
    ProjectBean project = KXCanvasProject::createProjectBean();
    project.data = BeanJson::listToJsonText(records);
    QByteArray stored = BeanJson::toJsonBytes(project.toJson());
    stored.replace("4242.25", "1e400");
    ASSERT_TRUE(writeFile(storedProjectFile(), stored));

    startApp();
    click(home()->creationTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    KXCreationPage* page = designPage();
    // Set aside, not offered: once the read is over nothing asks.
    ASSERT_TRUE(waitUntil([] {
        return !QFile::exists(storedProjectFile()) && !product().canvasProject().isStoredProjectHeld();
    }));
    settle();
    EXPECT_FALSE(topDialogPage<IosNormalDialog>());
    ASSERT_NO_FATAL_FAILURE(addRectangle(page));
    clickWhereShown(page->saveButton());
    const CanvasDelegate& delegate = product().canvasDelegate();
    ASSERT_TRUE(waitUntil([&] {
        return !delegate.isElementListChanged && !delegate.isElementPropertyChanged;
    })) << "the save never ended";
    ASSERT_TRUE(QFile::exists(storedProjectFile()));

    const QStringList setAside = copiesOf(stored);
    ASSERT_EQ(setAside.size(), 1) << setAside.join(QLatin1Char(' ')).toStdString();
    // Beside the set-aside file, as it names them.
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(copiesOf(pictures[i]).join(QLatin1Char(' ')).toStdString(),
                  QFileInfo(setAside.front()).dir().filePath(*records[i].imageOriginalUri).toStdString());
    }
}

}  // namespace
}  // namespace kx::test

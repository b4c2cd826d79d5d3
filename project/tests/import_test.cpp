/*
 * Checks the import of local files, pictures, SVG text, archives and dialog text into canvas
 * elements. Tests of placing and scaling go through the fixture's import, which runs the whole
 * path to the canvas with hooks that count questions and toasts; tests of one element call
 * createElementPainter or ImportSvg directly, where the drawing keeps its own place. Large
 * drawings are compared record by record with a reference built synchronously from the same file.
 * Work that finishes on another thread is awaited before its results are read, and process-wide
 * settings that a test changes are put back.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <cmath>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/log/l.h"
#include "foundation/paint/annotation_meta.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/tests/temp_root.h"
#include "foundation/units/display_metrics.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/file_folders.h"
#include "foundation/util/image_ex.h"
#include "project/element/kx_element_ex.h"
#include "project/element/kx_element_mixin.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_path_element.h"
#include "project/element/kx_text_element.h"
#include "project/import/import_file.h"
#include "project/import/import_picture.h"
#include "project/import/import_svg.h"
#include "project/import/tq_string_ex.h"
#include "project/io/kx_canvas_project.h"
#include "project/io/project_worker.h"
#include "project/tests/project_test_support.h"

namespace kx {
namespace {

TEST(TqStringEx, FileKindsByNameInAnyCase) {
    struct Case {
        const char* name;
        bool gcode;
        bool tq2;
    };
    // The mixed-case names show that case is ignored, and a.gco shows that a near miss of a G-code
    // ending does not count.
    const Case cases[] = {
        {"a.NC", true, false},   {"a.gc", true, false},       {"a.gcode", true, false},
        {"a.gco", false, false}, {"Design.TQ2", false, true}, {"a.png", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TqStringEx::isGCodeFile(QString::fromLatin1(c.name)), c.gcode) << c.name;
        EXPECT_EQ(TqStringEx::isTq2File(QString::fromLatin1(c.name)), c.tq2) << c.name;
    }
}

double mm(double dp) {
    return UnitNumEx::toMmFromDp(dp);
}

// Holds a canvas and the import hooks, and counts what the import asks of its user. The hooks
// capture this and read oversizeAnswer when the question comes, so a test sets the answer before
// it calls import.
class ImportTest : public TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        initQvs();
    }
    void TearDown() override {
        QvsBox::instance().close();
        TempRootTest::TearDown();
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = root() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed when it goes out of scope on return, so the bytes are on disk before
        // a caller hands the path to an import.
        file.write(bytes);
        return path;
    }

    // Imports the sources and answers what the canvas holds afterwards.
    const ElementList& import(const QStringList& urls, const QImage& image = {}) {
        auto done = KXCanvasProject::addElementListToCanvas(&hooks, delegate, urls, image);
        // A 6000 x 6000 picture takes its time to decode and scale on a loaded machine.
        EXPECT_TRUE(test::waitForFuture(done, 60000));
        // The answer refers to the canvas's own list, not to a snapshot: resetting the canvas or
        // importing again changes what an earlier reference shows.
        return delegate.canvasElementManager().elements();
    }

    CanvasDelegate delegate;
    int notSupported = 0;
    // True scales to the limit and false keeps the size. When it is empty the hook drops the
    // question without calling answer, and the import must still finish, since import expects its
    // future to end.
    std::optional<bool> oversizeAnswer;
    int asked = 0;
    KXCanvasProject::ImportHooks hooks{
        .askOversize =
            [this](std::function<void(std::optional<bool>)> answer) {
                ++asked;
                if (oversizeAnswer) answer(*oversizeAnswer);
            },
        .showNotSupported = [this] { ++notSupported; },
    };
};

TEST_F(ImportTest, ALargePictureIsReducedToTheImportLimit) {
    ElementList list;
    auto made =
        KXCanvasProject::createElementPainter(list, {.image = test::twoToneImage(3000, 1000, 40, 220)});
    ASSERT_TRUE(test::waitForFuture(made));
    auto element = std::dynamic_pointer_cast<KXImageElement>(made.result());
    ASSERT_TRUE(element);
    ASSERT_EQ(list.size(), 1u);
    // The longer side is brought to 2000 and the other follows in proportion: 1000 * 2000 / 3000 =
    // 666.67.
    EXPECT_NEAR(*element->elementBean()->width, 2000, 1e-6);
    EXPECT_NEAR(*element->elementBean()->height, 666.67, 0.01);
    EXPECT_EQ(element->elementBean()->imageFilter, 1);
    EXPECT_NEAR(element->originalImage.width(), 2000, 1);
    ASSERT_TRUE(test::waitFor([&] { return !element->image.isNull(); }));
}

// The caller draws the element as soon as it has it (a layer row's thumbnail): its picture is
// there by then, small or reduced to the limit.
TEST_F(ImportTest, AnImportedPictureIsShownWhenItsElementArrives) {
    // One width below the 2000 limit and one above it, so both the direct way and the one that
    // reduces the picture are covered.
    for (const int width : {40, 3000}) {
        SCOPED_TRACE(width);
        auto made = ImportPicture::createImageElement(test::twoToneImage(width, 30, 40, 220), std::nullopt);
        ASSERT_TRUE(test::waitForFuture(made));
        auto element = std::dynamic_pointer_cast<KXImageElement>(made.result());
        ASSERT_TRUE(element);
        EXPECT_FALSE(element->image.isNull());
    }
}

// Imports the same picture under each of the three answers. It is 3000 wide and is first reduced
// to 2000, so keeping the size gives mm(2000) and not mm(3000), while scaling gives 100 mm. The
// ratio of 3 to 1 must survive both.
TEST_F(ImportTest, OversizeQuestionScalesToTheLimitOrKeepsTheSize) {
    const double limit = UnitNumEx::toDpFromMm(100);
    struct Case {
        std::optional<bool> answer;
        double width;  // of the added element's bounds in mm; 0: nothing added
    };
    for (const Case& c : {Case{true, 100}, Case{false, mm(2000)}, Case{std::nullopt, 0}}) {
        // Without this the element of the previous round would still be on the canvas, and both
        // the count of one and the check for an empty canvas would fail.
        delegate.canvasElementManager().resetElementList({});
        oversizeAnswer = c.answer;
        const ElementList& added = import({}, test::twoToneImage(3000, 1000, 40, 220));
        if (c.width == 0) {
            EXPECT_TRUE(added.empty());
            continue;
        }
        ASSERT_EQ(added.size(), 1u);
        const QRectF bounds = *added[0]->elementsBounds();
        EXPECT_NEAR(mm(bounds.width()), c.width, 0.01);
        EXPECT_NEAR(bounds.width() / bounds.height(), 3, 0.01);
        EXPECT_NEAR(bounds.left(), 0, 1e-6);
        // Comparing the optional with true is false both for an answer of false and for none, so
        // the bound near the limit applies only to the scaled case.
        EXPECT_GT(bounds.width(), c.answer == true ? limit - 1 : 0);
    }
    EXPECT_EQ(asked, 3);
}

// A drawing of many paths is scaled a slice at a time between events; it reaches the canvas only
// whole, each path where scaling the group at once puts it.
TEST_F(ImportTest, AScaledLargeDrawingArrivesWholeAsScaledAtOnce) {
    QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='400mm' height='200mm' viewBox='0 0 4000 2000'>";
    // The paths stand in 100 columns and 60 rows, the last at x = 3960 and y = 1770, so the ink
    // spans 3985 x 1782 units. At 0.1 mm a unit that is 398.5 x 178.2 mm, well over the 100 mm
    // limit.
    constexpr int kPaths = 6000;
    for (int i = 0; i < kPaths; ++i) {
        const int x = (i % 100) * 40;
        const int y = (i / 100) * 30;
        svg += QStringLiteral("<path d='M%1 %2 L%3 %2 L%3 %4 Z'/>")
                   .arg(x)
                   .arg(y)
                   .arg(x + 25)
                   .arg(y + 12)
                   .toUtf8();
    }
    svg += "</svg>";
    const QString file = writeFile(QStringLiteral("many.svg"), svg);

    ElementList reference;
    ASSERT_TRUE(test::waitForFuture(KXCanvasProject::createElementPainter(reference, {.url = file})));
    ASSERT_EQ(reference.size(), 1u);
    const QRectF bounds = *reference[0]->elementsBounds();
    // The reference takes the steps one after the other on this thread: first to the origin, then
    // scaled. The order matters, because the records are compared for exact equality further down.
    reference[0]->updateBoundsTo(QRectF(0, 0, bounds.width(), bounds.height()));
    const double limit = UnitNumEx::toDpFromMm(100);
    // The smaller factor wins so that both sides fit: min(100 / 398.5, 100 / 178.2) = 0.251, which
    // leaves a drawing 100 mm wide and about 44.7 mm high.
    const double s = std::min(limit / bounds.width(), limit / bounds.height());
    reference[0]->scaleElement(std::nullopt, s, s);

    oversizeAnswer = true;
    const ElementList& added = import({file});
    ASSERT_TRUE(test::waitFor([&] { return !added.empty(); }));
    ASSERT_EQ(added.size(), 1u);
    auto group = std::dynamic_pointer_cast<ElementGroupPainter>(added[0]);
    auto expected = std::static_pointer_cast<ElementGroupPainter>(reference[0]);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->children().size(), size_t(kPaths));
    EXPECT_EQ(group->paintProperty(), expected->paintProperty());
    for (size_t i = 0; i < group->children().size(); ++i) {
        SCOPED_TRACE(i);
        ElementPainter& child = *group->children()[i];
        ASSERT_EQ(child.paintProperty(), expected->children()[i]->paintProperty());
        // Each import makes its own records with their own uuids. The reference's uuid goes into a
        // copy, so the comparison covers every other field and the canvas's record stays as it is.
        ElementBean record = *KXElementEx::elementBean(&child);
        record.uuid = KXElementEx::elementBean(expected->children()[i].get())->uuid;
        ASSERT_TRUE(record == *KXElementEx::elementBean(expected->children()[i].get()));
    }
    EXPECT_EQ(asked, 1);
}

// Placing a drawing writes every record it holds; the display is not asked again for each.
TEST_F(ImportTest, PlacingALargeDrawingDoesNotAskTheDisplayForEachElement) {
    constexpr int kPaths = 500;
    QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='50mm' height='50mm' viewBox='0 0 500 500'>";
    // With 25 columns and 20 rows at 0.1 mm a unit the drawing measures 49 x 39 mm. It stays under
    // the size limit, so no scaling adds to the reads being counted.
    for (int i = 0; i < kPaths; ++i) {
        const int x = (i % 25) * 20;
        const int y = (i / 25) * 20;
        svg += QStringLiteral("<rect x='%1' y='%2' width='10' height='10'/>").arg(x).arg(y).toUtf8();
    }
    svg += "</svg>";
    const QString file = writeFile(QStringLiteral("many.svg"), svg);
    // The counter runs on across tests, so only the difference over this one import says anything.
    // A read for each element would make it at least 500.
    const int before = DisplayMetrics::unpinnedRatioReads();
    const ElementList& added = import({file});
    const int reads = DisplayMetrics::unpinnedRatioReads() - before;
    ASSERT_EQ(added.size(), 1u);
    ASSERT_EQ(std::static_pointer_cast<ElementGroupPainter>(added[0])->children().size(), size_t(kPaths));
    EXPECT_LT(reads, kPaths);
}

// Placing a drawing at the origin moves every member and writes its record, which for a large
// drawing held the window for a second: the worker does it, and leaves each member and its record as
// placing the group on the spot does. A drawing holding a picture is placed on the window's thread,
// where the picture's filter writes the picture's record.
TEST_F(ImportTest, ALargeDrawingIsPlacedOffTheWindowsThreadAsOnTheSpot) {
    constexpr int kPaths = 1000;
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    test::twoToneImage(8, 8, 40, 220).save(&png, "PNG");
    struct Case {
        const char* name;
        bool picture;
        bool placedOffThread;
    };
    // The first drawing holds paths only and must be placed by the worker; the second adds a
    // picture, which keeps the placing on this thread. Both must end up like the reference.
    for (const Case& c : {Case{"paths", false, true}, Case{"paths and a picture", true, false}}) {
        SCOPED_TRACE(c.name);
        delegate.canvasElementManager().resetElementList({});
        // Away from the origin, so placing moves every member.
        QByteArray svg =
            "<svg xmlns='http://www.w3.org/2000/svg' width='60mm' height='45mm' viewBox='0 0 2000 1500'>";
        for (int i = 0; i < kPaths; ++i) {
            // At 0.03 mm a unit the paths start at 300 * 0.03 = 9 mm from the left and 200 * 0.03
            // = 6 mm from the top. They span 47.55 x 29.16 mm, small enough that the oversize
            // question is not asked.
            const int x = 300 + (i % 40) * 40;
            const int y = 200 + (i / 40) * 40;
            svg += QStringLiteral("<path d='M%1 %2 L%3 %2 L%3 %4 Z'/>")
                       .arg(x)
                       .arg(y)
                       .arg(x + 25)
                       .arg(y + 12)
                       .toUtf8();
        }
        if (c.picture)
            svg += "<image x='100' y='100' width='80' height='80' href='data:image/png;base64," +
                   png.data().toBase64() + "'/>";
        svg += "</svg>";
        const QString file = writeFile(QStringLiteral("placed.svg"), svg);

        ElementList reference;
        ASSERT_TRUE(test::waitForFuture(KXCanvasProject::createElementPainter(reference, {.url = file})));
        ASSERT_EQ(reference.size(), 1u);
        const QRectF bounds = *reference[0]->elementsBounds();
        // Guards the test itself: a drawing that already stood at the origin would need no move,
        // and the count of written records would prove nothing.
        ASSERT_GT(bounds.left(), 0);
        reference[0]->updateBoundsTo(QRectF(0, 0, bounds.width(), bounds.height()));

        // The counter belongs to the calling thread, and placing the reference just above wrote
        // its records here too. The starting value is therefore taken after that and right before
        // the import under test.
        const int written = KXElementMixin::recordsWrittenOnThisThread();
        const ElementList& added = import({file});
        const int writtenHere = KXElementMixin::recordsWrittenOnThisThread() - written;
        if (c.placedOffThread) {
            EXPECT_EQ(writtenHere, 0);
        } else {
            // At least one write for each path; the picture and its filter may add more, so the
            // count is a lower bound.
            EXPECT_GE(writtenHere, kPaths);
        }

        ASSERT_EQ(added.size(), 1u);
        auto group = std::dynamic_pointer_cast<ElementGroupPainter>(added[0]);
        auto expected = std::static_pointer_cast<ElementGroupPainter>(reference[0]);
        ASSERT_TRUE(group);
        ASSERT_EQ(group->children().size(), expected->children().size());
        EXPECT_EQ(group->paintProperty(), expected->paintProperty());
        for (size_t i = 0; i < group->children().size(); ++i) {
            SCOPED_TRACE(i);
            ElementPainter& child = *group->children()[i];
            ASSERT_EQ(child.paintProperty(), expected->children()[i]->paintProperty());
            ElementBean record = *KXElementEx::elementBean(&child);
            record.uuid = KXElementEx::elementBean(expected->children()[i].get())->uuid;
            ASSERT_TRUE(record == *KXElementEx::elementBean(expected->children()[i].get()));
        }
    }
    EXPECT_EQ(asked, 0);
}

TEST_F(ImportTest, FilesOfEachKindBecomeTheirElementsAndSeveralAGroup) {
    const QString gcode = writeFile(QStringLiteral("a.NC"), "G90\nG21\nG0 X0 Y0\nG1 X10 Y0\nG1 X10 Y5\n");
    const QString svg = writeFile(QStringLiteral("b.svg"),
                                  "<svg xmlns='http://www.w3.org/2000/svg' width='50mm' height='20mm' "
                                  "viewBox='0 0 100 40'><rect x='0' y='0' width='100' height='40'/></svg>");
    // Both sources are small, so no size question comes up. The group as a whole is moved to the
    // origin, while the SVG inside it keeps its 50 x 20 mm.
    const ElementList& added = import({gcode, svg});
    ASSERT_EQ(added.size(), 1u);
    auto group = std::dynamic_pointer_cast<ElementGroupPainter>(added[0]);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->children().size(), 2u);
    auto first = std::dynamic_pointer_cast<KXPathElement>(group->children()[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->elementBean()->mtype, ElementKind::gcode);
    const QRectF svgBounds = *group->children()[1]->elementsBounds();
    EXPECT_NEAR(mm(svgBounds.width()), 50, 0.01);
    EXPECT_NEAR(mm(svgBounds.height()), 20, 0.01);
    const QRectF all = *group->elementsBounds();
    EXPECT_NEAR(all.left(), 0, 1e-6);
    EXPECT_NEAR(all.top(), 0, 1e-6);
}

// The percentage gives no length and there is no view box to derive one from, so the rectangle
// stays 30 logical pixels wide even though the height is given in millimetres.
TEST_F(ImportTest, SvgSizeInPercentIsNotApplied) {
    ElementList list;
    auto made = KXCanvasProject::createElementPainter(
        list, {.svgXml = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='100%' height='20mm'>"
                                        "<rect x='0' y='0' width='30' height='10'/></svg>")});
    ASSERT_TRUE(test::waitForFuture(made));
    ASSERT_TRUE(made.result());
    EXPECT_NEAR(made.result()->elementsBounds()->width(), 30, 0.01);
}

// The root's width and height are the page's size: a drawing on the page keeps its size, place and
// proportions, and only one that fills the page measures the page.
TEST_F(ImportTest, AnSvgsPageTakesTheRootsSizeAndTheDrawingKeepsItsPlaceOnIt) {
    // Wraps a drawing in a root with the given attributes. For the 80 mm page with a view box of
    // 2000 one unit is 0.04 mm: the rectangle at 500, 750 of size 1000 x 500 is expected at 20, 30
    // mm with 40 x 20 mm.
    auto page = [](const char* root, const char* drawing) {
        return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' %1>%2</svg>")
            .arg(QLatin1String(root), QLatin1String(drawing));
    };
    const char* square80 = "width='80mm' height='80mm' viewBox='0 0 2000 2000'";
    // States a rectangle in logical pixels and turns it into the millimetres the table uses, so
    // the expectation follows the canvas's own pixel size.
    auto dp = [](double x, double y, double w, double h) { return QRectF(mm(x), mm(y), mm(w), mm(h)); };
    // A page 80 mm wide beside 300 plain pixels: the decoder counts 96 pixels an inch, the canvas
    // its own, so the page keeps its proportions and stands in the middle.
    const double wide = UnitNumEx::toDpFromMm(80);
    struct Case {
        const char* name;
        QString svg;
        QRectF expectedMm;  // the element's bounds
    } cases[] = {
        {"filling", page(square80, "<path d='M0 0H2000V2000H0Z'/>"), {0, 0, 80, 80}},
        {"a bar along the top", page(square80, "<path d='M0 0H2000V200H0Z'/>"), {0, 0, 80, 8}},
        {"a rectangle in the middle",
         page(square80, "<rect x='500' y='750' width='1000' height='500'/>"),
         {20, 30, 40, 20}},
        {"a circle", page(square80, "<circle cx='1000' cy='1000' r='250'/>"), {30, 30, 20, 20}},
        {"off-centre", page(square80, "<rect x='1500' y='0' width='500' height='300'/>"), {60, 0, 20, 12}},
        {"a view box away from the origin",
         page("width='80mm' height='80mm' viewBox='1000 1000 2000 2000'",
              "<rect x='1500' y='1200' width='500' height='400'/>"),
         {20, 8, 20, 16}},
        {"filling a page in millimetres without a view box",
         page("width='50mm' height='20mm'", "<rect width='100%' height='100%'/>"),
         {0, 0, 50, 20}},
        {"pixels without a view box",
         page("width='100' height='50'", "<rect x='10' y='10' width='30' height='20'/>"), dp(10, 10, 30, 20)},
        {"pixels with a view box",
         page("width='200' height='100' viewBox='0 0 20 10'", "<rect x='5' y='2' width='10' height='4'/>"),
         dp(50, 20, 100, 40)},
        {"percent",
         page("width='50%' height='50%' viewBox='0 0 200 100'",
              "<rect x='20' y='10' width='40' height='30'/>"),
         dp(20, 10, 40, 30)},
        {"millimetres beside pixels",
         page("width='80mm' height='300' viewBox='0 0 100 100'", "<rect width='100' height='100'/>"),
         dp((wide - 300) / 2, 0, 300, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString failure;
        // The SVG is read directly and not imported onto the canvas, because the import moves a
        // drawing to the origin and its place on the page could no longer be measured.
        const ElementPtr element = ImportSvg::createSvgElement(c.svg, &failure);
        ASSERT_TRUE(element) << failure.toStdString();
        const QRectF b = *element->elementsBounds();
        EXPECT_NEAR(mm(b.left()), c.expectedMm.left(), 0.01);
        EXPECT_NEAR(mm(b.top()), c.expectedMm.top(), 0.01);
        EXPECT_NEAR(mm(b.width()), c.expectedMm.width(), 0.01);
        EXPECT_NEAR(mm(b.height()), c.expectedMm.height(), 0.01);
    }
}

// The ink's extent in a picture whose transparent pixels are background.
QRect inkBounds(const QImage& picture) {
    // Starts as a null rectangle, which a union ignores, so the first ink pixel sets the extent
    // and a picture without ink answers a null one. Pixels at half coverage or less, such as faint
    // antialiased edges, do not count.
    QRect ink;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 127) ink |= QRect(x, y, 1, 1);
    return ink;
}

// A unitless 128 wide SVG whose view box is 214 wide, its artwork inside the view box away from
// the origin: the element measures the artwork at the page's scale and draws exactly in its box.
TEST_F(ImportTest, AnSvgDrawsExactlyInItsBoxAtThePagesScale) {
    const QString svg = QStringLiteral(KX_TEST_DATA_DIR "/unitless_128.svg");
    const ElementList& added = import({svg});
    ASSERT_EQ(added.size(), 1u);
    const QRectF box = *added[0]->elementsBounds();
    // The page shows 214 units on 128 pixels, about 0.598 a unit, so artwork of 150 x 130 units
    // measures about 89.7 x 77.8.
    const double scale = 128.0 / 214;
    EXPECT_NEAR(box.width(), 150 * scale, 0.01);
    EXPECT_NEAR(box.height(), 130 * scale, 0.01);
    // The picture is drawn with 64 empty pixels on every side. Ink that started outside the box
    // would show at less than 64 instead of being cut off at the edge.
    const double margin = 64;
    const QImage drawn = added[0]->rasterizeWithin(box.adjusted(-margin, -margin, margin, margin), 1,
                                                   AnnotationMeta::elementData());
    ASSERT_FALSE(drawn.isNull());
    const QRect ink = inkBounds(drawn.convertToFormat(QImage::Format_ARGB32));
    EXPECT_NEAR(ink.left(), margin, 1.5);
    EXPECT_NEAR(ink.top(), margin, 1.5);
    EXPECT_NEAR(ink.width(), box.width(), 2);
    EXPECT_NEAR(ink.height(), box.height(), 2);
}

// Two sources fail, one for its kind and one because the file does not exist, yet the toast is
// shown once for the whole import.
TEST_F(ImportTest, NothingReadableShowsTheUnsupportedToast) {
    const QString font = writeFile(QStringLiteral("f.ttf"), "not a font");
    EXPECT_TRUE(import({font, root() + QStringLiteral("/missing.png")}).empty());
    EXPECT_EQ(notSupported, 1);
}

// The toast names no file, so the log says for each file why it gave nothing.
TEST_F(ImportTest, EachFileThatGivesNothingIsLoggedWithItsReason) {
    QByteArray noise(512, '\0');
    // The remainder stays at 250 or below, so the byte 0xFF that opens every JPEG marker never
    // occurs. The name promises a picture, the content cannot be one, and the bytes are the same
    // on each run.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 73 + 11) % 251);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"noise.jpg", noise, "the picture cannot be decoded: "},
        {"empty.svg", "", "the SVG cannot be read: "},
        {"cut.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><path d='M0 0 L1",
         "the SVG "},
        {"spindle.ngc", "G21\nG90\nG1 X10 Y10 F300\n", "cannot be imported"},
        {"f.ttf", "not a font", "cannot be imported"},
    };
    QStringList logged;
    const auto savedHook = L::instance().outputHook();
    // The logger is shared by the whole process and the lambda refers to the local list, so the
    // saved hook goes back before that list ends. Only EXPECT checks stand in between, since an
    // ASSERT could return with the hook still set.
    L::instance().setOutputHook([&](const QString& line) { logged << line; });
    QStringList paths;
    for (const Case& c : cases) paths << writeFile(QString::fromLatin1(c.name), c.bytes);
    paths << root() + QStringLiteral("/missing.png");
    EXPECT_TRUE(import(paths).empty());
    L::instance().setOutputHook(savedHook);
    EXPECT_EQ(notSupported, 1);
    // Finds the line for one file. The colon after the path keeps a longer path that begins the
    // same way from matching; with no line the answer is empty, and the check for a reason then
    // fails.
    auto lineFor = [&](const QString& path) {
        for (const QString& line : logged)
            if (line.contains(QStringLiteral("nothing imported from ") + path + QLatin1Char(':')))
                return line;
        return QString();
    };
    // The paths were added in the order of the cases, so one index serves both. The file that does
    // not exist was added last and has no case.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QString line = lineFor(paths[i]);
        EXPECT_TRUE(line.contains(QString::fromLatin1(cases[i].reason)))
            << cases[i].name << ": " << line.toStdString();
    }
    EXPECT_TRUE(lineFor(paths.last()).contains(QStringLiteral("there is no such file")));
}

// Pictures past Qt's default reader limit of 128 MB (a 6000 x 6000 picture takes 144 MB decoded)
// reach the oversize question; a header claiming far more than the program's own limit is refused,
// and the log says why.
TEST_F(ImportTest, APictureOverQtsDefaultLimitIsScaledDownAndAnAbsurdHeaderRefused) {
    // The reader's limit holds for the whole process. It is read when the object is made and put
    // back by the destructor, also when an ASSERT leaves the test early.
    struct KeepLimit {
        int limit = QImageReader::allocationLimit();
        ~KeepLimit() { QImageReader::setAllocationLimit(limit); }
    } keepLimit;
    installImageReaderAllocationLimit();
    QImage big(6000, 6000, QImage::Format_RGB32);
    big.fill(QColor(200, 120, 40));
    // The painter is a temporary that ends with this statement, so the painting is finished before
    // the image is saved.
    QPainter(&big).fillRect(QRect(0, 0, 3000, 6000), Qt::black);
    const QString bigPath = root() + QStringLiteral("/big.png");
    ASSERT_TRUE(big.save(bigPath, "PNG"));
    // Lets go of the 144 MB of pixels before the import decodes the same picture again.
    big = QImage();

    oversizeAnswer = true;
    const ElementList& added = import({bigPath});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(notSupported, 0);
    const QRectF bounds = *added[0]->elementsBounds();
    EXPECT_NEAR(mm(bounds.width()), 100, 0.01);
    EXPECT_NEAR(mm(bounds.height()), 100, 0.01);
    // Empties the canvas, so that the second import can be checked for having added nothing.
    delegate.canvasElementManager().resetElementList({});

    QStringList logged;
    const auto savedHook = L::instance().outputHook();
    L::instance().setOutputHook([&](const QString& line) { logged << line; });
    // At four bytes a pixel 60000 x 60000 would take 14.4 GB. The log line must name both the
    // claimed size and the limit of 1024 MB that it breaks.
    const QString absurd = QStringLiteral(KX_TEST_DATA_DIR "/header_60000x60000.png");
    EXPECT_TRUE(import({absurd}).empty());
    L::instance().setOutputHook(savedHook);
    EXPECT_EQ(notSupported, 1);
    const QString reason = logged.filter(QStringLiteral("nothing imported from ") + absurd).join('\n');
    EXPECT_TRUE(reason.contains(QStringLiteral("60000 x 60000"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("1024 MB"))) << reason.toStdString();
}

TEST_F(ImportTest, AFailingConverterAddsNothingAndIsLogged) {
    const QString script = writeFile(QStringLiteral("convert.sh"), "#!/bin/sh\nexit 1\n");
    // The script needs the owner's execute bit to start at all. Without it the conversion would
    // fail at launch and the log would not show the script's own exit code of 1.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qvsPut(QString::fromLatin1(ImportFile::kConverterPathKey), script);
    const QString dxf = writeFile(QStringLiteral("d.dxf"), "0\nSECTION\n");
    EXPECT_TRUE(import({dxf}).empty());
    EXPECT_EQ(notSupported, 1);
    QFile log(QDir(fileFolder(QStringLiteral("log"))).filePath(QStringLiteral("ble.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("dxf/dwg转svg失败: 1")));

    // A relative setting never runs a program from the working directory.
    qvsPut(QString::fromLatin1(ImportFile::kConverterPathKey), QStringLiteral("convert.sh"));
    EXPECT_TRUE(QFileInfo(ImportFile::converterProgram()).isAbsolute());
}

// An archive of a large drawing takes seconds to read: it is read on the worker, and its elements
// reach the list on the calling thread once it is done. A damaged one fails the import.
TEST_F(ImportTest, AnArchiveIsReadOnTheWorkerAndADamagedOneFailsTheImport) {
    const QString archive = root() + QStringLiteral("/Design.tq2");
    test::writeArchive(archive, QList<ElementBean>(2, test::rectangleRecord(10)));
    QSemaphore entered;
    QSemaphore release;
    std::atomic<QThread*> readOn = nullptr;
    // Stops the worker as it begins to read the archive: it notes its thread, reports through
    // entered and then waits for release. Other kinds of work pass straight through. The thread is
    // stored atomically because one thread writes it and another reads it.
    ProjectWorker::gate() = [&](const char* work) {
        if (qstrcmp(work, "archive") != 0) return;
        readOn = QThread::currentThread();
        entered.release();
        release.acquire();
    };
    ElementList list;
    auto made = KXCanvasProject::createElementPainter(list, {.url = archive});
    // The wait has a limit, so a read that never reaches the worker fails the test instead of
    // hanging it. While the worker is held the list must still be empty.
    const bool held = entered.tryAcquire(1, kWaitLimitMs);
    EXPECT_TRUE(list.empty());
    // The worker is let go before held is asserted. The other way round, a failed ASSERT would
    // return and leave the worker waiting on a semaphore that no longer exists.
    release.release();
    ASSERT_TRUE(held);
    ASSERT_TRUE(test::waitForFuture(made));
    // The gate refers to locals of this test. It must also be gone before the damaged archive is
    // read, because the single permit in release is used up and a second read would wait forever.
    ProjectWorker::gate() = nullptr;
    EXPECT_NE(readOn.load(), QThread::currentThread());
    EXPECT_EQ(list.size(), 2u);

    ElementList none;
    auto broken = KXCanvasProject::createElementPainter(
        none, {.url = writeFile(QStringLiteral("Broken.tq2"), QByteArrayLiteral("not an archive"))});
    ASSERT_TRUE(test::waitForFuture(broken));
    // The failure is stored in the future and comes out when the result is taken; the list must
    // not have received anything by then.
    EXPECT_THROW(broken.result(), std::exception);
    EXPECT_TRUE(none.empty());
}

TEST_F(ImportTest, TextFromTheDialogIsAFilledLatoTextAtTheOrigin) {
    ElementList list;
    auto made = KXCanvasProject::createElementPainter(
        list, {.text = QStringLiteral("Hello"), .mtype = ElementKind::text});
    // The result is taken without running this thread's events, so creating the text must not
    // depend on them; otherwise this call would block forever.
    auto text = std::dynamic_pointer_cast<KXTextElement>(made.result());
    ASSERT_TRUE(text);
    const ElementBean& bean = *text->elementBean();
    EXPECT_EQ(bean.paintStyle, 0);
    EXPECT_EQ(bean.fontFamily, QStringLiteral("Lato"));
    EXPECT_EQ(bean.left, 0);
    EXPECT_GT(*bean.width, 0);
    EXPECT_NEAR(text->paintProperty()->width, text->textPainter->bounds.width(), 1e-6);

    ElementList none;
    // Text without the text kind makes no element: the future ends normally with a null result and
    // the list stays empty.
    EXPECT_FALSE(KXCanvasProject::createElementPainter(none, {.text = QStringLiteral("Hello")}).result());
    EXPECT_TRUE(none.empty());
}

QString svgPage(const char* root, const char* drawing) {
    // Both parts go into one call of arg, which replaces the two places in a single pass. A
    // percent sign within the attributes, as in width='100%', is then not taken for another place
    // to fill.
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' %1>%2</svg>")
        .arg(QLatin1String(root), QLatin1String(drawing));
}

QString svgFixture(const char* name) {
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

ElementPtr readSvg(const QString& svg) {
    QString failure;
    ElementPtr element = ImportSvg::createSvgElement(svg, &failure);
    // Reports the reader's reason but does not stop, so a null element can come back and callers
    // assert on it before use.
    EXPECT_TRUE(element) << failure.toStdString();
    return element;
}

// The element's bounds in millimetres.
QRectF boundsMm(const ElementPtr& element) {
    // An element without bounds gives an empty rectangle at the origin, which fails a comparison
    // with a real size instead of reading an empty optional.
    const QRectF b = element->elementsBounds().value_or(QRectF());
    return {mm(b.left()), mm(b.top()), mm(b.width()), mm(b.height())};
}

std::vector<ElementBean> recordsOf(const ElementPtr& element) {
    std::vector<ElementBean> out;
    // The records are copied out, so a caller may keep them after the element itself is gone, as
    // the comparison of texts does across its rounds.
    for (const ElementBean* bean : KXElementEx::elementBeanList(element.get())) out.push_back(*bean);
    return out;
}

void expectNearMm(const QRectF& actual, const QRectF& expected, const char* name) {
    EXPECT_NEAR(actual.left(), expected.left(), 0.01) << name;
    EXPECT_NEAR(actual.top(), expected.top(), 0.01) << name;
    EXPECT_NEAR(actual.width(), expected.width(), 0.01) << name;
    EXPECT_NEAR(actual.height(), expected.height(), 0.01) << name;
}

// An SVG measures on the canvas what a viewer shows in millimetres; plain numbers and px are the
// canvas's logical pixels. Each side of the root is read by its own unit, and a side that is missing
// or a percentage follows the other through the view box.
TEST_F(ImportTest, TheRootsSizeMeasuresWhatItsUnitsSay) {
    const double logical100 = mm(100);  // 100 logical pixels in millimetres
    // A point is 1/72 inch, so 75 points are 26.46 mm. The case that uses it has a side in plain
    // pixels as well, and the square view box is centred in the height left over.
    const double pt75 = 75 * 25.4 / 72;
    // The numbers come from the units: 72pt, 6pc and 2.54cm are each one inch or 25.4 mm, and 400Q
    // are 100 mm. Without a view box, a page in points counts 96 units an inch, so 96 x 48
    // measures 25.4 x 12.7 mm. With one side given, 50 mm over 100 units is 0.5 mm a unit, and 40
    // units become 20 mm.
    struct Case {
        const char* name;
        QString svg;
        QRectF expectedMm;
    } cases[] = {
        {"inches",
         svgPage("width='1in' height='1in' viewBox='0 0 10 10'", "<rect width='10' height='10'/>"),
         {0, 0, 25.4, 25.4}},
        {"centimetres",
         svgPage("width='8cm' height='6cm' viewBox='0 0 80 60'",
                 "<rect x='10' y='5' width='30' height='15'/>"),
         {10, 5, 30, 15}},
        {"points without a view box",
         svgPage("width='72pt' height='36pt'", "<rect width='96' height='48'/>"),
         {0, 0, 25.4, 12.7}},
        {"picas",
         svgPage("width='6pc' height='3pc' viewBox='0 0 6 3'", "<rect width='6' height='3'/>"),
         {0, 0, 25.4, 12.7}},
        {"quarter millimetres",
         svgPage("width='400Q' height='200Q' viewBox='0 0 100 50'", "<rect x='5' width='10' height='10'/>"),
         {5, 0, 10, 10}},
        {"points beside centimetres",
         svgPage("width='72pt' height='2.54cm' viewBox='0 0 10 10'", "<rect width='10' height='10'/>"),
         {0, 0, 25.4, 25.4}},
        {"plain pixels beside points: the view box stands in the middle of the taller page",
         svgPage("width='100' height='75pt' viewBox='0 0 100 100'", "<rect width='100' height='100'/>"),
         {0, (pt75 - logical100) / 2, logical100, logical100}},
        {"px",
         svgPage("width='100px' height='50px'", "<rect x='10' y='10' width='30' height='20'/>"),
         {mm(10), mm(10), mm(30), mm(20)}},
        {"a stroked path in inches",
         svgPage("width='1in' height='1in' viewBox='0 0 10 10'",
                 "<path d='M0 5H10' fill='none' stroke='#000'/>"),
         {0, 12.7, 25.4, 0}},
        {"width alone with a view box",
         svgPage("width='50mm' viewBox='0 0 100 40'", "<rect width='100' height='40'/>"),
         {0, 0, 50, 20}},
        {"height alone with a view box",
         svgPage("height='20mm' viewBox='0 0 100 40'", "<rect x='50' width='50' height='40'/>"),
         {25, 0, 25, 20}},
        {"a percentage beside a length",
         svgPage("width='100%' height='297mm' viewBox='0 0 210 297'", "<rect width='210' height='297'/>"),
         {0, 0, 210, 297}},
        {"one side without a view box keeps the document's pixels",
         svgPage("width='50mm'", "<rect width='30' height='10'/>"),
         {0, 0, mm(30), mm(10)}},
    };
    for (const Case& c : cases) {
        const ElementPtr element = readSvg(c.svg);
        ASSERT_TRUE(element) << c.name;
        expectNearMm(boundsMm(element), c.expectedMm, c.name);
    }
}

// A size that cannot be a page counts as absent: the drawing keeps the document's own size, and no
// record holds a number a save would refuse.
TEST_F(ImportTest, ARootSizeThatIsNotFiniteCountsAsAbsent) {
    const QRectF unscaled(0, 0, mm(10), mm(10));
    // Some sizes are not finite as written, others only become so when used: 1e308mm at 96 pixels
    // an inch is about 3.8e308, past the 1.8e308 a double holds, and 1e300 over a view box of
    // 1e-300 would be a scale of 1e600.
    const char* roots[] = {
        "width='inf' height='inf' viewBox='0 0 10 10'",
        "width='nan' height='nan' viewBox='0 0 10 10'",
        "width='-inf' height='infinity' viewBox='0 0 10 10'",
        "width='1e308mm' height='1e308mm' viewBox='0 0 10 10'",
        "width='1e308in' viewBox='0 0 10 10'",
        "width='1e300' height='1e300' viewBox='0 0 1e-300 1e-300'",
    };
    for (const char* root : roots) {
        // A filled shape and a stroked line, so that both kinds of path are checked under each
        // root.
        for (const char* drawing :
             {"<rect width='10' height='10'/>", "<path d='M0 0H10V10' fill='none' stroke='#000'/>"}) {
            const ElementPtr element = readSvg(svgPage(root, drawing));
            ASSERT_TRUE(element) << root;
            expectNearMm(boundsMm(element), unscaled, root);
            const std::vector<ElementBean> beans = recordsOf(element);
            ASSERT_FALSE(beans.empty()) << root;
            for (const ElementBean& bean : beans)
                for (const auto& v : {bean.left, bean.top, bean.width, bean.height})
                    EXPECT_TRUE(v && std::isfinite(*v)) << root;
        }
    }
    // Coordinates beyond what the drawing's numbers hold are left out rather than made into elements:
    // a shape, and a text or a picture that the page's scale carries past what a double holds, or
    // makes larger than a size can be.
    const ElementPtr beyond = readSvg(svgPage(
        "width='10mm' height='10mm' viewBox='0 0 10 10'",
        "<rect width='1e39' height='1'/><text x='1e308'>far</text><text font-size='1e308'>big</text>"
        "<image x='1e308' width='1' height='1' href='data:image/png;base64,"
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='/>"
        "<rect width='5' height='5'/>"));
    ASSERT_TRUE(beyond);
    EXPECT_NEAR(boundsMm(beyond).width(), 5, 1e-6);
    EXPECT_EQ(recordsOf(beyond).size(), 1u);
}

TEST_F(ImportTest, AFileInPointsAsABitmapTracerWritesItMeasuresItsPage) {
    const ElementPtr element = readSvg(svgFixture("traced_points.svg"));
    ASSERT_TRUE(element);
    // 144 x 72 points: two inches by one, the first path filling the page.
    expectNearMm(boundsMm(element), {0, 0, 50.8, 25.4}, "the page");
    auto group = std::dynamic_pointer_cast<ElementGroupPainter>(element);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->children().size(), 2u);
    // In points the dot stands at 126, 9 and is 18 across, which is 44.45, 3.175 and 6.35 mm.
    expectNearMm(boundsMm(group->children()[1]),
                 {126 * 25.4 / 72, 9 * 25.4 / 72, 18 * 25.4 / 72, 18 * 25.4 / 72}, "the dot");
}

// One text, written three ways: the font size and the box follow the whole transform, the page's
// map to the root size included; under a stretch the size takes the uniform part.
TEST_F(ImportTest, ATextsSizeFollowsItsTransformAndThePage) {
    const char* mmPage = "width='100mm' height='50mm' viewBox='0 0 100 50'";
    // Each version works out to a size of 20 with its baseline at 10, 30: 200 units at 0.1 mm, 2
    // times a scale of 10, and 2 times the uniform part of scale(5 20), the square root of 5 * 20
    // = 10.
    const QString texts[] = {
        svgPage(mmPage, "<text x='10' y='30' font-size='20'>Kx</text>"),
        svgPage("width='100mm' height='50mm' viewBox='0 0 1000 500'",
                "<text x='100' y='300' font-size='200'>Kx</text>"),
        svgPage(mmPage, "<text transform='scale(10)' x='1' y='3' font-size='2'>Kx</text>"),
        svgPage(mmPage,
                "<g transform='translate(10 30)'><text transform='scale(5 20)' font-size='2'>Kx</text></g>"),
    };
    std::vector<ElementBean> first;
    QRectF firstBounds;
    for (const QString& svg : texts) {
        const ElementPtr element = readSvg(svg);
        ASSERT_TRUE(element);
        const std::vector<ElementBean> beans = recordsOf(element);
        ASSERT_EQ(beans.size(), 1u);
        EXPECT_NEAR(beans[0].fontSize, 20, 1e-6);
        const QRectF b = boundsMm(element);
        // The first version becomes the measure for the others. Its box is checked only around the
        // baseline, since the exact height depends on the font.
        if (first.empty()) {
            first = beans;
            firstBounds = b;
            // The box stands on the baseline at (10, 30) mm.
            EXPECT_NEAR(b.left(), 10, 1e-6);
            EXPECT_LT(b.top(), 30);
            EXPECT_GT(b.bottom(), 30);
            continue;
        }
        expectNearMm(b, firstBounds, svg.toUtf8().constData());
    }
    // The drawing program's own way: a page and view box in millimetres, a font size in user units.
    const ElementPtr drawn = readSvg(svgFixture("drawing_mm.svg"));
    ASSERT_TRUE(drawn);
    const std::vector<ElementBean> beans = recordsOf(drawn);
    ASSERT_EQ(beans.size(), 2u);
    EXPECT_EQ(beans[0].mtype, ElementKind::text);
    EXPECT_NEAR(beans[0].fontSize, 20, 1e-6);
}

// The laser traces a stroke: it stays a line whatever the transform, and measures its geometry.
TEST_F(ImportTest, AStrokeUnderAStretchOrSkewStaysALine) {
    const char* mmPage = "width='100mm' height='100mm' viewBox='0 0 100 100'";
    // The expected boxes follow the points and leave out the stroke width. The factor .99 takes 10
    // to 9.9 and 80 to 79.2; skewX(45) adds y to x, so the corner at 10, 10 lands at 20, 10; the
    // stretched view box halves x and keeps y.
    struct Case {
        const char* name;
        QString svg;
        QRectF expectedMm;
    } cases[] = {
        {"a near-uniform stretch",
         svgPage(mmPage,
                 "<path d='M10 10H90' fill='none' stroke='#000' stroke-width='4' "
                 "transform='matrix(.99 0 0 1 0 0)'/>"),
         {9.9, 10, 79.2, 0}},
        {"a strong stretch",
         svgPage(mmPage,
                 "<path d='M10 10V30' fill='none' stroke='#000' stroke-width='4' "
                 "transform='scale(1 3)'/>"),
         {10, 30, 0, 60}},
        {"a skew",
         svgPage(mmPage,
                 "<path d='M0 0V10H10' fill='none' stroke='#000' stroke-width='2' transform='skewX(45)'/>"),
         {0, 0, 20, 10}},
        {"a view box stretched onto its page",
         svgPage("width='100mm' height='100mm' viewBox='0 0 200 100' preserveAspectRatio='none'",
                 "<path d='M20 50H180' fill='none' stroke='#000' stroke-width='6'/>"),
         {10, 50, 80, 0}},
        {"the drawing program's file", svgFixture("drawing_mm.svg"), {}},
    };
    for (const Case& c : cases) {
        const ElementPtr element = readSvg(c.svg);
        ASSERT_TRUE(element) << c.name;
        const std::vector<ElementBean> beans = recordsOf(element);
        ASSERT_FALSE(beans.empty()) << c.name;
        // The last record is the line: the drawing program's file has its text first, and the
        // other cases hold a single path.
        const ElementBean& line = beans.back();
        EXPECT_EQ(line.mtype, ElementKind::path) << c.name;
        EXPECT_EQ(line.paintStyle, 1) << c.name;
        // A rectangle is null when both its width and its height are zero, so this picks out the
        // file's empty entry alone. A test for an empty rectangle would also catch the straight
        // lines, which have one side of zero.
        if (c.expectedMm.isNull()) {
            // matrix(0.99744,0,0,1,0.2,0) on M10,40 H90
            expectNearMm({*line.left, *line.top, *line.width, *line.height}, {10.1744, 40, 79.7952, 0},
                         c.name);
            continue;
        }
        expectNearMm(boundsMm(element), c.expectedMm, c.name);
    }
}

}  // namespace
}  // namespace kx

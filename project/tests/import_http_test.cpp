/*
 * Checks importing from web addresses against a local HTTP server held by the fixture. SetUp
 * registers canned replies by path, and a path without a route stands for a request that fails.
 * The tests send those addresses through the single-picture fetch, the raw body fetch with its
 * size limit, and the canvas import, and outcome turns the end of each future into a short string
 * to compare. Elements and pictures are looked at after the future has finished.
 */
#include "project/import/import_http.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/error/r_exception.h"
#include "foundation/net/hxc_exception.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/tests/http_test_server.h"
#include "foundation/tests/temp_root.h"
#include "foundation/util/file_folders.h"
#include "foundation/zip/zip_file_encoder.h"
#include "project/bean/bean_json.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_path_element.h"
#include "project/io/kx_canvas_project.h"
#include "project/tests/project_test_support.h"

namespace kx {
namespace {

// The buffer writes directly into bytes, so the array holds the whole encoded PNG once save
// returns. It is declared before the buffer and so outlives the object that points at it.
QByteArray pngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkGray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What a future ended with: "ok", "request failed", or "rejected: " and the reason.
template <class T>
std::string outcome(QFuture<T> future) {
    try {
        // Waiting rethrows the exception a future stored. A future of void has no value to take,
        // so for it this line alone brings a failure to the catch clauses.
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>) (void)future.result();
        return "ok";
    } catch (const HxcException&) {
        return "request failed";
    } catch (const RException& e) {
        return "rejected: " + e.message().toStdString();
    }
}

class ImportHttpTest : public TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        initQvs();
        ASSERT_TRUE(server.isListening());
        server.route("/pic.png", {200, {{"Content-Type", "image/png"}}, pngBytes(30, 20)});
        server.route("/fake.png", {200, {}, "<html>not a picture</html>"});
        server.route("/job.nc", {200, {}, "G90\nG21\nG0 X0 Y0\nG1 X10 Y0\nG1 X10 Y5\n"});
        server.route("/b.svg", {200,
                                {},
                                "<svg xmlns='http://www.w3.org/2000/svg' width='50mm' height='20mm' "
                                "viewBox='0 0 100 40'><rect x='0' y='0' width='100' height='40'/></svg>"});
    }
    void TearDown() override {
        // The store is closed before the base class is torn down, the reverse of the order in
        // SetUp.
        QvsBox::instance().close();
        TempRootTest::TearDown();
    }

    QString url(const char* path) const { return server.url(QString::fromLatin1(path)); }

    test::HttpTestServer server;
};

TEST_F(ImportHttpTest, PicturesAreFetchedAndDecodedAndFailuresAreErrors) {
    struct Case {
        const char* path;
        std::string expected;  // the start of the outcome
    };
    const Case cases[] = {
        {"/pic.png", "ok"},
        {"/missing.png", "request failed"},
        {"/fake.png", "rejected: " + url("/fake.png").toStdString() + " is not a picture"},
    };
    for (const Case& c : cases) {
        const QFuture<QImage> image = ImageStringEx::toImageFromHttp(url(c.path));
        ASSERT_TRUE(test::waitForFuture(image)) << c.path;
        // Only the start is compared, so a rejection may go on after the expected words, for
        // example with the decoder's own reason.
        EXPECT_EQ(outcome(image).substr(0, c.expected.size()), c.expected) << c.path;
        if (c.expected == "ok") {
            EXPECT_EQ(image.result().size(), QSize(30, 20));
        }
    }
}

TEST_F(ImportHttpTest, BodiesOverTheLimitAndOtherSchemesAreRefused) {
    // A PNG's signature and header chunk alone take 8 + 25 = 33 bytes, so the served picture
    // passes a limit of 16 whatever its pixels are.
    const QFuture<QByteArray> big = ImportHttp::fetchBody(url("/pic.png"), 16);
    ASSERT_TRUE(test::waitForFuture(big));
    EXPECT_EQ(outcome(big), "rejected: " + url("/pic.png").toStdString() + " is larger than 16 bytes");
    const QFuture<QByteArray> file = ImportHttp::fetchBody(QStringLiteral("file:///etc/hostname"));
    EXPECT_EQ(outcome(file), "rejected: not a web address: file:///etc/hostname");
}

TEST_F(ImportHttpTest, WebAddressesBecomeElementsByTheTypeTheirPathNames) {
    CanvasDelegate delegate;
    auto done = KXCanvasProject::addElementListToCanvas(nullptr, delegate,
                                                        {url("/pic.png"), url("/job.nc"), url("/b.svg")});
    ASSERT_TRUE(test::waitForFuture(done));
    EXPECT_EQ(outcome(done), "ok");
    const ElementList& added = delegate.canvasElementManager().elements();
    // Three sources in one import arrive as one element, a group whose children keep the order of
    // the addresses.
    ASSERT_EQ(added.size(), 1u);
    auto group = std::dynamic_pointer_cast<ElementGroupPainter>(added[0]);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->children().size(), 3u);
    auto picture = std::dynamic_pointer_cast<KXImageElement>(group->children()[0]);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->originalImage.size(), QSize(30, 20));
    auto gcode = std::dynamic_pointer_cast<KXPathElement>(group->children()[1]);
    ASSERT_TRUE(gcode);
    EXPECT_EQ(gcode->elementBean()->mtype, ElementKind::gcode);
    // One request for each of the three addresses: no source is fetched twice.
    EXPECT_EQ(server.received().size(), 3);
}

TEST_F(ImportHttpTest, AnArchiveIsDownloadedAndItsElementsAdded) {
    const QString archive = root() + QStringLiteral("/served.tq2");
    test::writeArchive(archive, QList<ElementBean>(2, test::rectangleRecord(10)));
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The archive on disk only supplies the bytes to serve. Its name, served.tq2, differs from the
    // one in the address, so the cached file checked below can only have taken the name Design.tq2
    // from the address.
    server.route("/shared/Design.tq2", {200, {}, file.readAll()});

    ElementList list;
    auto made = KXCanvasProject::createElementPainter(list, {.url = url("/shared/Design.tq2")});
    ASSERT_TRUE(test::waitForFuture(made));
    EXPECT_EQ(outcome(made), "ok");
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(QFile::exists(cacheFilePath(QStringLiteral("Design.tq2"), QStringLiteral("downloads"))));
}

TEST_F(ImportHttpTest, AFailedDownloadFailsTheImportAndAddsNothing) {
    CanvasDelegate delegate;
    // The first address would succeed by itself. The canvas must still stay empty, because one
    // failed source fails the whole import instead of leaving a partial group.
    auto done =
        KXCanvasProject::addElementListToCanvas(nullptr, delegate, {url("/pic.png"), url("/gone.png")});
    ASSERT_TRUE(test::waitForFuture(done));
    EXPECT_EQ(outcome(done), "request failed");
    EXPECT_TRUE(delegate.canvasElementManager().elements().empty());
}

}  // namespace
}  // namespace kx

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <functional>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_iterable_ex.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/tests/temp_root.h"
#include "foundation/units/unit_num_ex.h"
#include "project/element/kx_element_ex.h"
#include "project/element/kx_text_element.h"
#include "project/import/import_svg.h"
#include "project/io/canvas_folder_project.h"
#include "project/io/project_worker.h"
#include "project/product/kx_product.h"
#include "project/tests/project_test_support.h"

namespace kx {
namespace {

// A text record as a project stores it: its size was measured when it was made.
ElementBean storedTextRecord() {
    ElementBean record;
    record.mtype = ElementKind::text;
    record.text = QStringLiteral("Kx");
    record.fontSize = 12;
    record.left = 3;
    record.top = 4;
    record.width = 25;
    record.height = 12;
    return record;
}

// One way a text reaches the canvas through the project worker: the work's name, and the reading
// from start to the elements the UI thread receives.
struct WorkerSource {
    const char* name;
    const char* work;
    std::function<ElementList(const QString& root)> read;
};

void PrintTo(const WorkerSource& source, std::ostream* out) {
    *out << source.name;
}

ElementList restoreStoredProject(const QString&) {
    CanvasDelegate delegate;
    auto text = std::make_shared<KXTextElement>();
    text->initElementFromBean(storedTextRecord());
    delegate.canvasElementManager().resetElementList({text});
    CanvasFolderProject writer;
    if (!writer.saveProject(delegate)) return {};
    KXProduct product;
    auto read = KXCanvasProject::readStoredProjectAsync(product);
    if (!test::waitForFuture(read) || !read.result()) return {};
    return read.result()->elements;
}

ElementList importThrough(const KXCanvasProject::ImportSource& source) {
    ElementList list;
    auto made = KXCanvasProject::createElementPainter(list, source);
    if (!test::waitForFuture(made)) return {};
    return list;
}

ElementList importArchive(const QString& root) {
    const QString path = root + QStringLiteral("/text.tq2");
    test::writeArchive(path, {storedTextRecord()});
    return importThrough({.url = path});
}

ElementList importSvg(const QString&) {
    return importThrough(
        {.svgXml = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 200 100'>"
                                  "<rect x='0' y='0' width='10' height='10'/>"
                                  "<text x='20' y='60' font-size='40'>Kx</text></svg>")});
}

class TextLayoutThread : public TempRootTest, public ::testing::WithParamInterface<WorkerSource> {
protected:
    void TearDown() override {
        ProjectWorker::gate() = nullptr;
        TempRootTest::TearDown();
    }
};

// A text read on the pool: once the pool's threads have ended, the text is still drawn. A layout
// made on a pool thread would hold font engines that went with the thread, and drawing it would
// crash (or stop at the UI-thread check where layouts are made).
TEST_P(TextLayoutThread, ATextReadOnTheWorkerIsDrawnAfterThePoolThreadsEnd) {
    const WorkerSource& source = GetParam();
    std::atomic<QThread*> readOn = nullptr;
    ProjectWorker::gate() = [&](const char* work) {
        if (qstrcmp(work, source.work) == 0) readOn = QThread::currentThread();
    };
    const ElementList elements = source.read(root());
    ASSERT_NE(readOn.load(), nullptr);
    EXPECT_NE(readOn.load(), QThread::currentThread());

    // Qt 6.4 ends the pool's idle threads here, and their font caches with them.
    QThreadPool::globalInstance()->waitForDone();

    std::shared_ptr<KXTextElement> text;
    for (const auto& element : CanvasElementIterableEx::getAllSingleElement(elements))
        if (auto found = std::dynamic_pointer_cast<KXTextElement>(element)) text = found;
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->isLayoutDeferred());
    ASSERT_TRUE(text->textPainter && text->textPainter->isLaidOut());
    // The element keeps the size its record gives; the layout does not change it.
    EXPECT_NEAR(text->paintProperty()->width, UnitNumEx::toDpFromMm(*text->elementBean()->width), 1e-6);

    const QImage drawn = text->elementOutputImage();
    ASSERT_FALSE(drawn.isNull());
    int dark = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qAlpha(drawn.pixel(x, y)) > 128 && qGray(drawn.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 10) << "the text draws nothing";
}

INSTANTIATE_TEST_SUITE_P(Sources, TextLayoutThread,
                         ::testing::Values(WorkerSource{"restore", "project", restoreStoredProject},
                                           WorkerSource{"archive", "archive", importArchive},
                                           WorkerSource{"svg", "svg", importSvg}),
                         [](const ::testing::TestParamInfo<WorkerSource>& info) {
                             return std::string(info.param.name);
                         });

class SvgTextOnWorker : public TempRootTest {};

// The worker is handed the texts' boxes measured on the UI thread: every element stands where
// reading the whole SVG on the UI thread puts it, the runs after a text included.
TEST_F(SvgTextOnWorker, TextsMeasuredForTheWorkerStandWhereTheUiThreadPutsThem) {
    const QString svg = QStringLiteral(
        "<svg xmlns='http://www.w3.org/2000/svg' width='60mm' height='30mm' viewBox='0 0 200 100'>"
        "<path d='M0 0 L10 0 L10 10 Z'/>"
        "<text x='20' y='40' font-size='30'>Ab<tspan font-weight='bold'>Cd</tspan>Ef</text>"
        "<text x='100' y='90' font-size='20' text-anchor='middle' stroke='black'>Gh</text></svg>");
    const auto records = [](const ElementPtr& made) {
        QStringList out;
        for (const auto& element : CanvasElementIterableEx::getAllSingleElement({made})) {
            const ElementBean* bean = KXElementEx::elementBean(element.get());
            if (!bean) continue;
            out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(bean->mtype)
                       .arg(bean->text.value_or(QString()))
                       .arg(bean->left.value_or(-1), 0, 'f', 3)
                       .arg(bean->top.value_or(-1), 0, 'f', 3)
                       .arg(bean->width.value_or(-1), 0, 'f', 3)
                       .arg(bean->height.value_or(-1), 0, 'f', 3);
        }
        return out;
    };
    const QStringList onUiThread = records(ImportSvg::createSvgElement(svg));
    ElementList list;
    auto made = KXCanvasProject::createElementPainter(list, {.svgXml = svg});
    ASSERT_TRUE(test::waitForFuture(made));
    ASSERT_TRUE(made.result());
    EXPECT_EQ(records(made.result()), onUiThread);
    // The path, three runs in the first text and the last one filled and stroked.
    EXPECT_EQ(onUiThread.size(), 6);
}

}  // namespace
}  // namespace kx

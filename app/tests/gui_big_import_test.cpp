#include <QFile>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <functional>

#include "app/tests/gui_design_fixture.h"
#include "app/tests/parse_gate.h"
#include "canvas/element/element_group_painter.h"
#include "foundation/config/loading.h"
#include "foundation/overlay/loading_overlay_view.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/file_folders.h"
#include "project/import/import_svg.h"
#include "project/tests/project_test_support.h"
#include "test_support/hang_guard.h"

namespace kx::test {
namespace {

// A drawing of many small closed paths, 80 mm square so that no size question interrupts.
QByteArray manyPathsSvg(int paths) {
    QByteArray svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"80mm\" height=\"80mm\" "
        "viewBox=\"0 0 1000 1000\">\n";
    for (int i = 0; i < paths; ++i) {
        const int x = (i % 200) * 5;
        const int y = (i / 200) * 5 % 1000;
        svg += QStringLiteral(
                   "<path d=\"M%1 %2 L%3 %2 L%3 %4 C%1 %4 %1 %4 %1 %2 Z\" fill=\"none\" "
                   "stroke=\"black\"/>\n")
                   .arg(x)
                   .arg(y)
                   .arg(x + 3)
                   .arg(y + 3)
                   .toLatin1();
    }
    return svg + "</svg>\n";
}

// Counts the paints of the loading overlay and of everything inside it.
class OverlayPaints : public QObject {
public:
    OverlayPaints() { qApp->installEventFilter(this); }
    ~OverlayPaints() override { qApp->removeEventFilter(this); }
    int count() const { return paints_; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            for (auto* widget = qobject_cast<QWidget*>(object); widget; widget = widget->parentWidget()) {
                if (qobject_cast<LoadingOverlayView*>(widget)) {
                    ++paints_;
                    break;
                }
            }
        }
        return QObject::eventFilter(object, event);
    }

private:
    int paints_ = 0;
};

// A big design as the album hands it over: the file, the worker's name for its reading, and what
// the canvas holds once it has arrived.
struct BigImport {
    const char* name;
    const char* file;
    const char* work;
    std::function<QByteArray()> bytes;
    std::function<bool(const ElementList&)> arrived;
};

void PrintTo(const BigImport& big, std::ostream* out) {
    *out << big.name;
}

// An archive of as many separate rectangles.
QByteArray archiveOfRectangles(int count) {
    const QString path = fileFolder(QStringLiteral("imports")) + QStringLiteral("/made.tq2");
    writeArchive(path, QList<ElementBean>(count, rectangleRecord(2)));
    QFile made(path);
    return made.open(QIODevice::ReadOnly) ? made.readAll() : QByteArray();
}

class GuiBigImport : public GuiDesignFixture, public ::testing::WithParamInterface<BigImport> {};

// A big design from the album: while it is read on the worker, the window keeps turning its event
// loop and paints the loading overlay over the design page; the design arrives after.
TEST_P(GuiBigImport, TheLoadingOverlayPaintsWhileTheDesignIsRead) {
    const BigImport& big = GetParam();
    const QString file = fileFolder(QStringLiteral("imports")) + QLatin1Char('/') + QLatin1String(big.file);
    {
        const QByteArray bytes = big.bytes();
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    ParseGate gate(big.work);
    OverlayPaints overlayPaints;
    startApp();
    shellHost.albumPicker = [file] { return picked(file); };
    click(home()->albumTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return gate.arrived(); }));

    // The reading is held: the UI thread still runs timers and shows and paints the overlay.
    bool timerRan = false;
    QTimer::singleShot(0, app.get(), [&] { timerRan = true; });
    ASSERT_TRUE(waitUntil([&] { return timerRan; }));
    ASSERT_TRUE(waitUntil([&] { return loadingEntry() && loadingEntry()->isVisible(); }));
    EXPECT_EQ(loadingEntry()->window(), app.get());
    ASSERT_TRUE(waitUntil([&] { return overlayPaints.count() > 0; }));
    EXPECT_TRUE(elements().elements().empty());

    gate.release();
    {
        // The reading goes on for as long as the machine's load makes it take: the wait for its
        // answer has no limit of its own, only the guard that turns an answer that never comes
        // into a failure naming it.
        HangGuard guard("the import of a big design never answered", std::chrono::minutes(5));
        ASSERT_TRUE(waitUntil([&] { return big.arrived(elements().elements()); }, kWaitForever));
    }
    ASSERT_TRUE(waitUntil([&] { return !loadingEntry() || !loadingEntry()->isVisible(); }));
}

// The canvas holds one group of `count` children.
bool oneGroupOf(const ElementList& top, std::size_t count) {
    auto* group = top.size() == 1u ? dynamic_cast<ElementGroupPainter*>(top.front().get()) : nullptr;
    return group && group->children().size() == count;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GuiBigImport,
    ::testing::Values(
        BigImport{"drawing", "many_paths.svg", ImportSvg::kWorkName, [] { return manyPathsSvg(20000); },
                  [](const ElementList& top) {
                      return oneGroupOf(top, 20000) &&
                             std::abs(UnitNumEx::toMmFromDp(top.front()->elementsBounds()->width()) - 80) <
                                 0.5;
                  }},
        // The archive's separate elements arrive grouped, as every import of several does.
        BigImport{"archive", "many_rectangles.tq2", "archive", [] { return archiveOfRectangles(2000); },
                  [](const ElementList& top) { return oneGroupOf(top, 2000); }}),
    [](const ::testing::TestParamInfo<BigImport>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kx::test

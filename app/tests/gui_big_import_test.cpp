#include <QFile>
#include <QSemaphore>
#include <QTimer>
#include <atomic>

#include "app/tests/gui_design_fixture.h"
#include "canvas/element/element_group_painter.h"
#include "foundation/config/loading.h"
#include "foundation/overlay/loading_overlay_view.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/file_folders.h"
#include "project/import/import_svg.h"
#include "project/io/project_worker.h"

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

// Holds the SVG's parse on its worker until the test lets it go; lets it go at the end in any case,
// so a failed check never leaves a worker blocked.
class ParseGate {
public:
    ParseGate() {
        ProjectWorker::gate() = [this](const char* work) {
            if (qstrcmp(work, ImportSvg::kWorkName) != 0) return;
            arrived_ = true;
            open_.acquire();
        };
    }
    ~ParseGate() {
        ProjectWorker::gate() = nullptr;
        release();
    }
    bool arrived() const { return arrived_; }
    void release() {
        if (!released_.exchange(true)) open_.release();
    }

private:
    QSemaphore open_;
    std::atomic<bool> arrived_ = false;
    std::atomic<bool> released_ = false;
};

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

class GuiBigImport : public GuiDesignFixture {};

// A big drawing from the album: while its parse runs on the worker, the window keeps turning its
// event loop and paints the loading overlay over the design page; the drawing arrives after.
TEST_F(GuiBigImport, TheLoadingOverlayPaintsWhileTheDrawingIsParsed) {
    const QString file = fileFolder(QStringLiteral("imports")) + QStringLiteral("/many_paths.svg");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(manyPathsSvg(20000));
    }
    ParseGate gate;
    OverlayPaints overlayPaints;
    startApp();
    shellHost.albumPicker = [file] { return picked(file); };
    click(home()->albumTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return gate.arrived(); }, 10000));

    // The parse is held: the UI thread still runs timers and shows and paints the overlay.
    bool timerRan = false;
    QTimer::singleShot(0, app.get(), [&] { timerRan = true; });
    ASSERT_TRUE(waitUntil([&] { return timerRan; }));
    ASSERT_TRUE(waitUntil([&] { return loadingEntry() && loadingEntry()->isVisible(); }, 5000));
    EXPECT_EQ(loadingEntry()->window(), app.get());
    ASSERT_TRUE(waitUntil([&] { return overlayPaints.count() > 0; }));
    EXPECT_TRUE(elements().elements().empty());

    gate.release();
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 1u; }, 60000));
    const ElementPtr drawing = elements().elements().front();
    auto* group = dynamic_cast<ElementGroupPainter*>(drawing.get());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->children().size(), 20000u);
    EXPECT_NEAR(UnitNumEx::toMmFromDp(drawing->elementsBounds()->width()), 80, 0.5);
    ASSERT_TRUE(waitUntil([&] { return !loadingEntry() || !loadingEntry()->isVisible(); }));
}

}  // namespace
}  // namespace kx::test

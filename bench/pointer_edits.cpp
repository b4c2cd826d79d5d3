// kx-bench-deps: kx_app Qt6::Test
// A large selection changed with the pointer on the design page, on the real window under Xvfb at
// 1280 x 800, each road in a fresh child process of this bench. An SVG of small paths comes in
// through the album:
// - 20,000 paths, ungrouped from its row (解组), which selects every path;
// - 200,000 paths, kept as the one group the import makes, selected with a tap.
// On each, every figure is the longest the UI thread goes without turning its event loop (a 5 ms
// timer's largest gap) from the action until its undo step is recorded and the canvas has settled,
// each window closing at the latest as the idle auto-save starts, which is awaited between them:
// - arrow step: → once, the figure the pointer's roads are held against (no target of its own);
// - drag: a press inside the selection, ten moves of the pointer and the release;
// - rotate: a press on the rotate handle, ten moves around the selection's middle and the release;
// - stretch: a press on the scale handle, ten moves away from the selection and the release;
// - paste: Ctrl+C, then Ctrl+V, measured, until the copies are in and selected.
// Every press, move and release is a mouse event sent to the canvas widget, as the window gets it.
#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "bench/app_road.h"
#include "bench/large_drawings.h"
#include "bench/peer_programs.h"
#include "bench/ui_stall.h"
#include "canvas/control/element_controls.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_listener.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_picture_cache.h"
#include "canvas/manager/element_select_component.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "foundation/startup/global_application.h"
#include "foundation/util/file_folders.h"
#include "project/product/kx_product.h"
#include "test_support/wait_until.h"
#include "ui_kit/l10n/tq_module.h"

namespace {

using namespace kxbench;

// Reading and drawing a large file takes a while before the drawing shows.
constexpr int kArrivalMs = 300000;
constexpr int kIdleMs = 300000;
constexpr int kSteps = 10;

std::string self;

// KX_POINTER_EDITS=paste measures only the arrow step and the paste, for work on the paste alone.
bool pasteOnly() {
    return qEnvironmentVariable("KX_POINTER_EDITS") == QStringLiteral("paste");
}

struct PointerRoad : AppPages {
    PointerRoad(kx::MyApp& window, std::ofstream& results, int paths, bool loose)
        : AppPages{window}, results(results), paths(paths), loose(loose) {}

    std::ofstream& results;
    int paths = 0;
    bool loose = true;
    UiStallWatch stalls;
    int idles = 0;
    std::shared_ptr<kx::CanvasListener> idleListener;
    bool windowOpen = false;
    int idlesAtAction = 0;
    std::optional<qint64> gapAtIdle;

    kx::CanvasDelegate& canvas() const { return kx::CreationMixin::tqProduct().canvasDelegate(); }
    kx::CanvasElementManager& elements() const { return canvas().canvasElementManager(); }
    kx::CanvasElementControlManager& controls() const { return elements().canvasElementControlManager(); }
    kx::CanvasWidget* canvasWidget() { return page()->canvasWidget(); }
    std::size_t steps() const { return canvas().canvasUndoManager().undoList().size(); }

    std::string name(const char* what) const {
        return std::string(loose ? "svg-20k-loose-" : "svg-200k-group-") + what + "-max-ui-stall-ms";
    }
    void report(const std::string& line, double value) { results << line << ' ' << value << std::endl; }

    void countIdles() {
        idleListener = std::make_shared<kx::CanvasListener>();
        // Heard after the page's own listener has started the save: the gaps closed before it count.
        idleListener->onCanvasIdle = [this](kx::CanvasDelegate*, std::chrono::milliseconds) {
            ++idles;
            if (windowOpen && !gapAtIdle) gapAtIdle = stalls.closedGap();
        };
        canvas().addCanvasListener(idleListener);
    }

    // The longest stall from the action until `done` holds and the canvas shows it sharp, or until the
    // idle auto-save starts when that comes first.
    qint64 stallOf(const std::function<void()>& action, const std::function<bool()>& done, const char* what) {
        gapAtIdle.reset();
        idlesAtAction = idles;
        windowOpen = true;
        stalls.restart();
        action();
        need(kx::waitUntil([&] { return done() || gapAtIdle; }, kIdleMs), what);
        need(kx::waitUntil([&] { return elements().pictureCache().isSettled() || gapAtIdle; }, kIdleMs),
             "the canvas did not settle");
        if (!gapAtIdle) runFor(300);
        windowOpen = false;
        if (gapAtIdle) std::fprintf(stderr, "pointer-edits: a window closed at the idle auto-save\n");
        const qint64 gap = gapAtIdle ? *gapAtIdle : stalls.maxGap();
        need(kx::waitUntil(done, kIdleMs), what);
        return gap;
    }

    // The canvas's idle save, due 10 s after its last change, has run and ended, so that it falls in
    // no later window.
    void awaitSaved() {
        need(kx::waitUntil([&] { return idles > idlesAtAction; }, kIdleMs), "no idle came");
        kx::waitUntil([&] { return !canvas().isElementListChanged && !canvas().isElementPropertyChanged; },
                      60000);
        runFor(300);
    }

    void sendMouse(QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, canvasWidget()->mapToGlobal(at), Qt::LeftButton, buttons, {});
        QApplication::sendEvent(canvasWidget(), &event);
    }

    // A press, the pointer through each of the points with a pause between, and the release at the last.
    void gesture(const QPointF& from, const std::vector<QPointF>& through) {
        sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        runFor(50);
        for (const QPointF& at : through) {
            sendMouse(QEvent::MouseMove, at, Qt::LeftButton);
            runFor(30);
        }
        sendMouse(QEvent::MouseButtonRelease, through.back(), Qt::NoButton);
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        canvasWidget()->setFocus();
        QTest::keyClick(window.windowHandle(), k, modifiers);
    }

    // Where the canvas shows this point of the window itself, not a panel over it.
    void needOnCanvas(const QPointF& at, const char* what) {
        const QRectF bounds = canvas().canvasViewBox().canvasBounds().adjusted(2, 2, -2, -2);
        need(bounds.contains(at) &&
                 window.childAt(canvasWidget()->mapTo(&window, at.toPoint())) == canvasWidget(),
             what);
    }

    QRectF selectionInView() {
        const auto bounds = controls().selectBounds();
        need(bounds.has_value(), "nothing selected");
        return canvas().canvasViewBox().toViewRect(*bounds);
    }

    // Wheeled out until the selection and its handles lie well inside the canvas.
    void bringHandlesIn() {
        for (int step = 0; step < 12; ++step) {
            const QRectF shown = canvas().canvasViewBox().canvasBounds().adjusted(60, 60, -60, -60);
            if (shown.contains(selectionInView()) && shown.width() > 2 * selectionInView().width()) break;
            const QPointF at = canvasWidget()->rect().center();
            QWheelEvent wheel(at, canvasWidget()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(canvasWidget(), &wheel);
            runFor(150);
        }
        need(kx::waitUntil([&] { return elements().pictureCache().isSettled(); }, kIdleMs), "no settle");
        runFor(500);
    }

    qint64 arrow() {
        const double left = selectionInView().left();
        const std::size_t before = steps();
        return stallOf([&] { key(Qt::Key_Right); },
                       [&] { return steps() > before && selectionInView().left() > left; },
                       "the arrow did not move the selection");
    }

    qint64 drag() {
        const QRectF shown = selectionInView();
        const QPointF from = shown.center();
        needOnCanvas(from, "the selection's middle is not on the canvas");
        std::vector<QPointF> through;
        for (int step = 1; step <= kSteps; ++step) through.push_back(from + QPointF(3 * step, 2 * step));
        const std::size_t before = steps();
        return stallOf([&] { gesture(from, through); },
                       [&] { return steps() > before && selectionInView().left() > shown.left() + 10; },
                       "the drag moved nothing");
    }

    qint64 rotate() {
        need(controls().rotateControl().controlBounds.has_value(), "no rotate handle");
        const QPointF handle = controls().rotateControl().controlBounds->center();
        needOnCanvas(handle, "the rotate handle is not on the canvas");
        const QPointF middle = selectionInView().center();
        const QPointF arm = handle - middle;
        const double radius = std::hypot(arm.x(), arm.y());
        const double start = std::atan2(arm.y(), arm.x());
        std::vector<QPointF> through;
        // Clockwise, two degrees a step.
        for (int step = 1; step <= kSteps; ++step) {
            const double angle = start + step * 2 * M_PI / 180;
            through.push_back(middle + radius * QPointF(std::cos(angle), std::sin(angle)));
        }
        const std::size_t before = steps();
        return stallOf([&] { gesture(handle, through); }, [&] { return steps() > before; },
                       "the turn recorded nothing");
    }

    qint64 stretch() {
        need(controls().scaleControl().controlBounds.has_value(), "no scale handle");
        const QPointF handle = controls().scaleControl().controlBounds->center();
        needOnCanvas(handle, "the scale handle is not on the canvas");
        const double width = selectionInView().width();
        std::vector<QPointF> through;
        for (int step = 1; step <= kSteps; ++step) through.push_back(handle + QPointF(6 * step, 4 * step));
        const std::size_t before = steps();
        return stallOf([&] { gesture(handle, through); },
                       [&] { return steps() > before && selectionInView().width() > width; },
                       "the stretch recorded nothing");
    }

    qint64 paste() {
        const std::size_t count = elements().elements().size();
        const int selected = elements().selectedElementCount();
        key(Qt::Key_C, Qt::ControlModifier);
        runFor(300);
        return stallOf([&] { key(Qt::Key_V, Qt::ControlModifier); },
                       [&] {
                           return elements().elements().size() == 2 * count &&
                                  elements().selectedElementCount() == selected;
                       },
                       "Ctrl+V pasted nothing");
    }

    void arrived() {
        need(kx::waitUntil(
                 [&] {
                     const auto& top = elements().elements();
                     auto* group = top.size() == 1u
                                       ? dynamic_cast<kx::ElementGroupPainter*>(top.front().get())
                                       : nullptr;
                     return group && int(group->children().size()) == paths;
                 },
                 kArrivalMs),
             "the drawing did not arrive whole");
        const int idlesAtArrival = idles;
        need(kx::waitUntil([&] { return idles > idlesAtArrival; }, kIdleMs), "no idle after the import");
        kx::waitUntil([&] { return !canvas().isElementListChanged && !canvas().isElementPropertyChanged; },
                      kIdleMs);
        runFor(300);
        // The drawing comes in unselected: a tap on it selects it and shows its rows.
        const QPointF scene = elements().elements().front()->elementsBounds()->center();
        QTest::mouseClick(canvasWidget(), Qt::LeftButton, {},
                          canvas().canvasViewBox().toViewPoint(scene).toPoint());
        need(kx::waitUntil([&] { return elements().selectedElementCount() == 1; }, kIdleMs),
             "nothing selected");
        runFor(300);
    }

    // The button of the selection's rows with this caption, clicked where the window shows it.
    void clickRowButton(const QString& caption) {
        kx::CanvasDesignPropertyLayoutWidget* rows = page()->designLayout()->propertyLayout();
        kx::CanvasIconWidget* button = nullptr;
        need(kx::waitUntil(
                 [&] {
                     button = nullptr;
                     for (auto* icon : rows->findChildren<kx::CanvasIconWidget*>())
                         if (icon->toolTip() == caption && icon->isVisible()) button = icon;
                     return button != nullptr &&
                            rows->height() == kx::CanvasDesignPropertyLayoutWidget::panelHeight;
                 },
                 kIdleMs),
             "no such button");
        const QPoint inWindow = button->mapTo(&window, button->rect().center());
        QWidget* target = window.childAt(inWindow);
        need(target && (target == button || button->isAncestorOf(target)), "the button is covered");
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, inWindow));
    }

    void run() {
        click(home()->albumTile());
        need(kx::waitUntil([&] { return page() != nullptr; }), "no design page");
        countIdles();
        arrived();
        if (loose) {
            idlesAtAction = idles;
            clickRowButton(kx::TQModule::ungroup());
            need(kx::waitUntil([&] { return int(elements().elements().size()) == paths; }, kIdleMs),
                 "not ungrouped");
            need(elements().selectedElementCount() == paths, "not every path selected");
        }
        idlesAtAction = idles;
        bringHandlesIn();
        awaitSaved();
        runFor(1000);
        const int selected = elements().selectedElementCount();
        const auto measure = [&](const char* what, const std::function<qint64()>& road) {
            // A turn or a stretch leaves a larger frame.
            bringHandlesIn();
            report(name(what), double(road()));
            need(elements().selectedElementCount() == selected, "the selection went");
            awaitSaved();
        };
        measure("arrow-step", [&] { return arrow(); });
        if (!pasteOnly()) {
            measure("drag-step", [&] { return drag(); });
            measure("rotate-step", [&] { return rotate(); });
            measure("stretch-step", [&] { return stretch(); });
        }
        report(loose ? "svg-20k-loose-paste-max-ui-stall-ms" : "svg-200k-paste-max-ui-stall-ms",
               double(paste()));
        awaitSaved();
        // Nothing left selected: the program's end then drops the paths without looking for each.
        key(Qt::Key_Z, Qt::ControlModifier);
        need(kx::waitUntil([&] { return elements().selectedElementCount() == 0; }, kIdleMs),
             "the undo kept a selection");
    }
};

int runChild(int argc, char** argv, const std::string& mode, const char* input, const char* folder,
             const char* resultsPath) {
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    kx::setFileDirectoryForTesting(QString::fromLocal8Bit(folder));
    static BenchShellHost shellHost;
    shellHost.picture = QString::fromLocal8Bit(input);
    std::ofstream results(resultsPath);
    return walkRoad(shellHost, "pointer-edits", results, [&](kx::MyApp& shown) {
        const bool loose = mode == "loose";
        PointerRoad(shown, results, loose ? 20000 : 200000, loose).run();
    });
}

void reportRoad(benchmark::State& state, const std::string& mode, const std::filesystem::path& input,
                const std::map<std::string, std::string>& targets) {
    kxbench::reportChildRoad(state, {self, "--child", mode, input.string()}, "files-" + mode, targets,
                             pasteOnly() ? 2u : 5u);
}

void BM_Svg20kLoosePointerEdits(benchmark::State& state) {
    const auto input = benchDir() / "paths_20k.svg";
    writeSvg(input, 20000);
    reportRoad(state, "loose", input,
               {{"svg-20k-loose-drag-step-max-ui-stall-ms", "<= 100"},
                {"svg-20k-loose-rotate-step-max-ui-stall-ms", "<= 100"},
                {"svg-20k-loose-stretch-step-max-ui-stall-ms", "<= 100"},
                {"svg-20k-loose-paste-max-ui-stall-ms", "<= 200"}});
}
BENCHMARK(BM_Svg20kLoosePointerEdits)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Svg200kGroupPointerEdits(benchmark::State& state) {
    const auto input = benchDir() / "paths_200k.svg";
    writeSvg(input, 200000);
    reportRoad(state, "group", input,
               {{"svg-200k-group-drag-step-max-ui-stall-ms", "<= 200"},
                {"svg-200k-group-rotate-step-max-ui-stall-ms", "<= 200"},
                {"svg-200k-group-stretch-step-max-ui-stall-ms", "<= 200"},
                {"svg-200k-paste-max-ui-stall-ms", "<= 500"}});
}
BENCHMARK(BM_Svg200kGroupPointerEdits)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    self = std::filesystem::canonical("/proc/self/exe").string();
    // --child <loose|group> <input> <folder> <results>
    if (argc >= 6 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return runChild(1, argv, argv[2], argv[3], argv[4], argv[5]);
    }
    if (!runsUnderXvfb(argc, argv)) return 1;
    return kxbench::runWithRatios(argc, argv);
}

// kx-bench-deps: kx_app Qt6::Test
// Many loose elements on the design page, on the real window under Xvfb at 1280 x 800, each road in
// a fresh child process of this bench. An SVG of small paths comes in through the album as one
// group and is ungrouped from its row (解组), which selects every path:
// - 200,000 paths: a user's edits of the loose paths, each figure the longest the UI thread goes
//   without turning its event loop (a 5 ms timer's largest gap) from the action until the canvas
//   has settled, each window closing at the latest as the idle auto-save starts, which is awaited
//   between them:
//   - ungroup: the click on 解组 (every path then selected);
//   - pan: after the auto-save of the ungrouped design has ended, ten wheel pans;
//   - select all: a click on an empty spot of the canvas, which clears the selection, and later
//     Ctrl+A; the longer;
//   - drag one: with nothing selected, a press on one path, a drag of it in ten steps, the release;
//   - arrow move: → with that path selected, and → with every path selected; the longer;
//   each figure is written as soon as it is known, the arrow's and select-all's again once both are.
// - 200,000 paths, every one selected again with Ctrl+A: Delete, the longest stall until the canvas
//   is empty, then Ctrl+Z, which must give back every path where and as it was; then Ctrl+A and a
//   click on 编组, the longest stall until the one group holds them, and Ctrl+Z again, which must give
//   the loose paths back exactly.
// - 20,000 paths with the simulated engraver attached (build/bin/kx-engraver-sim, a process of its
//   own): the frame preview opened, then the program's user and system time over one minute of
//   wall time, in percent of one core.
// - 20,000 paths kept as the one group, selected with a tap: 50 moves with the arrow keys, the
//   resident memory they add once the idle auto-save has ended, per move; then 50 undos with Ctrl+Z,
//   which must bring every element's geometry and record back to their bits before the moves.
// A road counts only when the drawing arrived whole and every path was selected.
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "app/connect_device.h"
#include "app/engraver_port.h"
#include "bench/app_road.h"
#include "bench/engraver_process.h"
#include "bench/large_drawings.h"
#include "bench/peer_programs.h"
#include "bench/ui_stall.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_listener.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_picture_cache.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/layers/preview_layer.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "device/device_model.h"
#include "device/tq_helper.h"
#include "device/ui/find_device_info_tile.h"
#include "foundation/startup/global_application.h"
#include "foundation/util/file_folders.h"
#include "project/element/kx_element_mixin.h"
#include "project/product/kx_product.h"
#include "test_support/wait_until.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/l10n/tq_module.h"

namespace {

using namespace kxbench;

// Reading and drawing a large file takes a while before the drawing shows.
constexpr int kArrivalMs = 300000;
constexpr int kIdleMs = 300000;
constexpr int kMeasureMs = 60000;

std::string self;

// Every element of the design, groups and their members, with its geometry and its record as bits.
std::vector<std::string> designBits(const kx::ElementList& elements) {
    std::vector<std::string> bits;
    const std::function<void(const kx::ElementList&)> walk = [&](const kx::ElementList& list) {
        for (const auto& element : list) {
            std::string one(sizeof(kx::PaintProperty) + sizeof(kx::ElementBean::Fingerprint) + 1, '\0');
            if (const auto& p = element->paintProperty()) {
                one[0] = 1;
                const double numbers[] = {p->left,   p->top,   p->width, p->height, p->scaleX,
                                          p->scaleY, p->skewX, p->skewY, p->angle};
                std::memcpy(one.data() + 1, numbers, sizeof numbers);
                one[1 + sizeof numbers] = char(p->flipX) | char(p->flipY) << 1;
            }
            if (auto* bound = dynamic_cast<kx::KXElementMixin*>(element.get());
                bound && bound->elementBean()) {
                const auto print = bound->elementBean()->fingerprint();
                std::memcpy(one.data() + one.size() - sizeof print, &print, sizeof print);
            }
            bits.push_back(std::move(one));
            if (auto* group = dynamic_cast<kx::ElementGroupPainter*>(element.get())) walk(group->children());
        }
    };
    walk(elements);
    return bits;
}

struct LooseRoad : AppPages {
    LooseRoad(kx::MyApp& window, std::ofstream& results, int paths)
        : AppPages{window}, results(results), paths(paths) {}

    std::ofstream& results;
    int paths = 0;
    UiStallWatch stalls;
    int idles = 0;
    std::shared_ptr<kx::CanvasListener> idleListener;
    bool windowOpen = false;
    // The idles heard before the last action: the idle after it may have closed its window.
    int idlesAtAction = 0;
    std::optional<qint64> gapAtIdle;

    kx::CanvasDelegate& canvas() const { return kx::CreationMixin::tqProduct().canvasDelegate(); }
    kx::CanvasElementManager& elements() const { return canvas().canvasElementManager(); }

    void report(const char* name, double value) { results << name << ' ' << value << std::endl; }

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
        if (gapAtIdle) std::fprintf(stderr, "loose-paths: a window closed at the idle auto-save\n");
        const qint64 gap = gapAtIdle ? *gapAtIdle : stalls.maxGap();
        need(kx::waitUntil(done, kIdleMs), what);
        return gap;
    }

    kx::CanvasWidget* canvasWidget() { return page()->canvasWidget(); }

    QPoint toView(const QPointF& scene) const {
        return canvas().canvasViewBox().toViewPoint(scene).toPoint();
    }

    // A spot of the canvas with no path under it, away from its edges: beside the drawing, or between
    // its paths.
    QPoint emptySpot() {
        // Wheeled out until the drawing leaves room beside it.
        for (int step = 0; step < 8; ++step) {
            const QPointF at = canvasWidget()->rect().center();
            QWheelEvent wheel(at, canvasWidget()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(canvasWidget(), &wheel);
            runFor(150);
        }
        need(kx::waitUntil([&] { return elements().pictureCache().isSettled(); }, kIdleMs), "no settle");
        runFor(500);
        const QRectF bounds = canvas().canvasViewBox().canvasBounds();
        for (double fx = 0.1; fx < 0.91; fx += 0.04) {
            for (double fy = 0.1; fy < 0.91; fy += 0.04) {
                const QPoint at(int(bounds.left() + bounds.width() * fx),
                                int(bounds.top() + bounds.height() * fy));
                if (window.childAt(canvasWidget()->mapTo(&window, at)) == canvasWidget() &&
                    elements().findElement(canvas().canvasViewBox().toScenePoint(QPointF(at))).empty())
                    return at;
            }
        }
        throw std::runtime_error("no empty spot on the canvas");
    }

    // Where a press near the middle of the shown canvas lands on a path, and the path it takes (the
    // top-most under it).
    std::pair<QPointF, kx::ElementPtr> pathToTake() {
        const QPointF middle =
            canvas().canvasViewBox().toScenePoint(canvas().canvasViewBox().canvasBounds().center());
        const QRectF drawing = *elements().allElementsBounds();
        const QPointF near(std::clamp(middle.x(), drawing.left(), drawing.right()),
                           std::clamp(middle.y(), drawing.top(), drawing.bottom()));
        const double reach = drawing.width() / 100;
        const auto around = elements().findElement(
            std::nullopt, QRectF(near - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)));
        need(!around.empty(), "no path near the middle");
        const QPointF at = around.front()->elementsBounds()->center();
        const auto under = elements().findElement(at);
        need(!under.empty(), "no path under its own middle");
        return {at, under.back()};
    }

    void clickAt(const QPoint& at) { QTest::mouseClick(canvasWidget(), Qt::LeftButton, {}, at); }

    void sendMouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), canvasWidget()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          buttons, {});
        QApplication::sendEvent(canvasWidget(), &event);
    }

    // The canvas has the keys, as after a click on it.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        canvasWidget()->setFocus();
        QTest::keyClick(window.windowHandle(), k, modifiers);
    }

    void runEdits() {
        const auto allSelected = [&] { return elements().selectedElementCount() == paths; };
        const auto noneSelected = [&] { return elements().selectedElementCount() == 0; };

        // A click beside the paths clears the selection.
        const QPoint empty = emptySpot();
        qint64 selectAll = stallOf([&] { clickAt(empty); }, noneSelected, "the click kept the selection");
        report("svg-200k-loose-select-all-max-ui-stall-ms", double(selectAll));
        runFor(500);

        // One path pressed, dragged in ten steps and let go.
        const auto taking = pathToTake();
        const QPointF pressAt = taking.first;
        const kx::ElementPtr taken = taking.second;
        const QPointF takenAt = taken->elementsBounds()->center();
        const QPoint from = toView(pressAt);
        const qint64 drag = stallOf(
            [&] {
                sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
                runFor(50);
                for (int step = 1; step <= 10; ++step) {
                    sendMouse(QEvent::MouseMove, from + QPoint(3 * step, 2 * step), Qt::LeftButton);
                    runFor(30);
                }
                sendMouse(QEvent::MouseButtonRelease, from + QPoint(30, 20), Qt::NoButton);
            },
            [&] { return taken->elementsBounds()->center().x() > takenAt.x(); }, "the drag moved nothing");
        need(elements().selectedElementCount() == 1 && elements().isElementSelected(taken),
             "the drag did not take the path alone");
        report("svg-200k-loose-drag-one-max-ui-stall-ms", double(drag));
        awaitSaved();

        // → with that path selected.
        const QPointF dragged = taken->elementsBounds()->center();
        qint64 arrow = stallOf([&] { key(Qt::Key_Right); },
                               [&] { return taken->elementsBounds()->center().x() > dragged.x(); },
                               "the arrow did not move the path");
        report("svg-200k-loose-arrow-move-max-ui-stall-ms", double(arrow));
        awaitSaved();

        // Ctrl+A takes every path again.
        selectAll = std::max(selectAll, stallOf([&] { key(Qt::Key_A, Qt::ControlModifier); }, allSelected,
                                                "Ctrl+A did not select every path"));
        report("svg-200k-loose-select-all-max-ui-stall-ms", double(selectAll));
        runFor(500);

        // → with every path selected.
        const QPointF firstAt = elements().elements().front()->elementsBounds()->center();
        arrow =
            std::max(arrow, stallOf([&] { key(Qt::Key_Right); },
                                    [&] {
                                        return elements().elements().front()->elementsBounds()->center().x() >
                                               firstAt.x();
                                    },
                                    "the arrow did not move the paths"));
        need(allSelected(), "the selection went");
        report("svg-200k-loose-arrow-move-max-ui-stall-ms", double(arrow));
        awaitSaved();
        // Nothing left selected: the program's end then drops the paths without looking for each.
        clickAt(empty);
        need(kx::waitUntil(noneSelected, kIdleMs), "the click kept the selection");
    }

    // The canvas's idle save, due 10 s after its last change, has run and ended, so that it falls in
    // no later window; while the stored project is held there is none.
    void awaitSaved() {
        need(kx::waitUntil([&] { return idles > idlesAtAction; }, kIdleMs), "no idle came");
        kx::waitUntil([&] { return !canvas().isElementListChanged && !canvas().isElementPropertyChanged; },
                      60000);
        runFor(300);
    }

    // The SVG through the album, then ungrouped from its row: every path loose and selected.
    void openLoose() {
        click(home()->albumTile());
        need(kx::waitUntil([&] { return page() != nullptr; }), "no design page");
        countIdles();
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
        // The import's own idle first, so that it falls in no window.
        const int idlesAtArrival = idles;
        need(kx::waitUntil([&] { return idles > idlesAtArrival; }, kIdleMs), "no idle after the import");
        runFor(300);
        // The drawing comes in unselected: a tap on it selects it and shows its rows.
        const QPointF scene = elements().elements().front()->elementsBounds()->center();
        QTest::mouseClick(page()->canvasWidget(), Qt::LeftButton, {},
                          canvas().canvasViewBox().toViewPoint(scene).toPoint());
        need(kx::waitUntil([&] { return elements().selectedElementCount() == 1; }, kIdleMs),
             "nothing selected");
        runFor(300);
        // Found just before the click: the rows are built again as the selection and the project change.
        const auto shown = rowButton(kx::TQModule::ungroup());
        QWidget* target = shown.first;
        const QPoint inWindow = shown.second;
        const qint64 ungroupStall = stallOf(
            [&] { QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, inWindow)); },
            [&] { return int(elements().elements().size()) == paths; }, "not ungrouped");
        need(elements().selectedElementCount() == paths, "not every path selected");
        if (paths == 200000) report("svg-200k-loose-ungroup-max-ui-stall-ms", double(ungroupStall));
        awaitSaved();
        runFor(1000);
    }

    // The button of the selection's rows with this caption once the panel has grown to its full
    // height: what lies under its middle where the window shows it, and that point, as a user's click
    // lands.
    std::pair<QWidget*, QPoint> rowButton(const QString& caption) {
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
        return {target, inWindow};
    }

    void runDeleteAndGroup() {
        openLoose();
        const kx::ElementList loose = elements().elements();
        const auto bits = designBits(loose);
        const auto allSelected = [&] { return elements().selectedElementCount() == paths; };
        const auto givenBack = [&] {
            need(kx::waitUntil([&] { return elements().elements().size() == loose.size(); }, kIdleMs),
                 "the undo gave nothing back");
            need(elements().elements() == loose, "the undo changed the order of the paths");
            need(designBits(elements().elements()) == bits, "the undo did not give the paths back exactly");
        };

        stallOf([&] { key(Qt::Key_A, Qt::ControlModifier); }, allSelected, "Ctrl+A did not select");
        runFor(500);
        const qint64 remove = stallOf([&] { key(Qt::Key_Delete); },
                                      [&] { return elements().elements().empty(); }, "Delete left paths");
        report("svg-200k-loose-delete-max-ui-stall-ms", double(remove));
        awaitSaved();
        key(Qt::Key_Z, Qt::ControlModifier);
        // Compared once saved: a save writes each record's group as the tree holds it.
        awaitSaved();
        givenBack();

        stallOf([&] { key(Qt::Key_A, Qt::ControlModifier); }, allSelected, "Ctrl+A did not select");
        runFor(1000);
        const auto group = rowButton(kx::TQModule::group());
        const qint64 grouping = stallOf(
            [&] {
                QTest::mouseClick(group.first, Qt::LeftButton, {},
                                  group.first->mapFrom(&window, group.second));
            },
            [&] {
                const auto& top = elements().elements();
                return top.size() == 1u && top.front()->groupMembers() &&
                       int(top.front()->groupMembers()->size()) == paths;
            },
            "编组 made no group of every path");
        report("svg-200k-loose-group-max-ui-stall-ms", double(grouping));
        awaitSaved();
        key(Qt::Key_Z, Qt::ControlModifier);
        awaitSaved();
        givenBack();
        // The undo left nothing selected: the program's end then drops the paths without looking for each.
        need(elements().selectedElementCount() == 0, "the undo kept a selection");
    }

    void pan() {
        kx::CanvasWidget* widget = page()->canvasWidget();
        stalls.restart();
        for (int step = 0; step < 10; ++step) {
            const QPointF at = widget->rect().center();
            QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, step < 5 ? -120 : 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(widget, &wheel);
            runFor(150);
        }
        need(kx::waitUntil([&] { return elements().pictureCache().isSettled(); }, kIdleMs),
             "the pans did not settle");
        runFor(500);
    }

    void runPan() {
        openLoose();
        pan();
        need(elements().selectedElementCount() == paths, "the selection went");
        report("svg-200k-loose-pan-max-ui-stall-ms", double(stalls.maxGap()));
        runEdits();
    }

    // The SVG through the album as the one group it makes, selected by a tap on it.
    void openGroupSelected() {
        click(home()->albumTile());
        need(kx::waitUntil([&] { return page() != nullptr; }), "no design page");
        // awaitSaved counts the idles.
        countIdles();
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
        runFor(300);
        const QPointF scene = elements().elements().front()->elementsBounds()->center();
        QTest::mouseClick(page()->canvasWidget(), Qt::LeftButton, {},
                          canvas().canvasViewBox().toViewPoint(scene).toPoint());
        need(kx::waitUntil([&] { return elements().selectedElementCount() == 1; }, kIdleMs),
             "nothing selected");
        awaitSaved();
        runFor(1000);
    }

    void runUndo() {
        constexpr int kMoves = 50;
        openGroupSelected();
        const auto before = designBits(elements().elements());
        const double rssBefore = residentMb();
        for (int move = 0; move < kMoves; ++move) {
            QTest::keyClick(window.windowHandle(), move % 2 ? Qt::Key_Down : Qt::Key_Right);
            runFor(100);
        }
        need(elements().selectedElementCount() == 1, "the selection went");
        need(canvas().canvasUndoManager().undoList().size() >= size_t(kMoves), "a move made no step");
        need(designBits(elements().elements()) != before, "the moves moved nothing");
        // Only what the history holds: the save that the moves started has come and gone.
        runFor(1000);
        awaitSaved();
        runFor(1000);
        report("svg-20k-undo-mb-per-move", (residentMb() - rssBefore) / kMoves);
        for (int move = 0; move < kMoves; ++move) {
            QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
            runFor(100);
        }
        need(designBits(elements().elements()) == before, "undo did not bring the design back exactly");
    }

    void runPreview() {
        connectFirstEngraver();
        openLoose();
        click(page()->previewButton());
        kx::PreviewLayer* preview = page()->designLayout()->previewLayer();
        need(kx::waitUntil([&] { return preview->isVisible(); }), "no preview panel");
        need(kx::waitUntil(
                 [] { return kx::TqHelper::deviceState == kx::DeviceState::DEVICE_STATE_ENGRAVE_PREVIEW; },
                 kIdleMs),
             "the engraver does not report its preview");
        runFor(1000);
        const double cpu0 = cpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        runFor(kMeasureMs);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        need(preview->isVisible() && elements().selectedElementCount() == paths, "the preview went");
        report("svg-20k-loose-preview-cpu-percent", 100.0 * (cpuSeconds() - cpu0) / wall);
    }
};

int runChild(int argc, char** argv, const std::string& mode, const char* input, const char* folder,
             const char* resultsPath) {
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    kx::setFileDirectoryForTesting(QString::fromLocal8Bit(folder));
    EngraverProcess engraver;
    if (mode == "preview") {
        const std::string sim = (std::filesystem::path(self).parent_path() / "kx-engraver-sim").string();
        if (!engraver.start(sim, {"--strict-wire"})) {
            std::fprintf(stderr, "cannot start %s\n", sim.c_str());
            return 3;
        }
        kx::EngraverPort::use(engraver.port);
    }
    static BenchShellHost shellHost;
    shellHost.picture = QString::fromLocal8Bit(input);
    std::ofstream results(resultsPath);
    return walkRoad(shellHost, "loose-paths", results, [&](kx::MyApp& shown) {
        LooseRoad road(shown, results, mode == "pan" || mode == "edit" ? 200000 : 20000);
        if (mode == "edit") {
            road.runDeleteAndGroup();
        } else if (mode == "undo") {
            road.runUndo();
        } else if (mode == "preview") {
            road.runPreview();
        } else {
            road.runPan();
        }
    });
}

void reportRoad(benchmark::State& state, const std::string& mode, const std::filesystem::path& input,
                const std::map<std::string, std::string>& targets) {
    kxbench::reportChildRoad(state, {self, "--child", mode, input.string()}, "files-" + mode, targets);
}

void BM_Svg200kLoosePan(benchmark::State& state) {
    const auto input = benchDir() / "paths_200k.svg";
    writeSvg(input, 200000);
    reportRoad(state, "pan", input,
               {{"svg-200k-loose-ungroup-max-ui-stall-ms", "<= 500"},
                {"svg-200k-loose-pan-max-ui-stall-ms", "<= 200"},
                {"svg-200k-loose-select-all-max-ui-stall-ms", "<= 500"},
                {"svg-200k-loose-drag-one-max-ui-stall-ms", "<= 200"},
                {"svg-200k-loose-arrow-move-max-ui-stall-ms", "<= 500"}});
}
BENCHMARK(BM_Svg200kLoosePan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Svg200kLooseDeleteAndGroup(benchmark::State& state) {
    const auto input = benchDir() / "paths_200k.svg";
    writeSvg(input, 200000);
    reportRoad(state, "edit", input,
               {{"svg-200k-loose-ungroup-max-ui-stall-ms", "<= 500"},
                {"svg-200k-loose-delete-max-ui-stall-ms", "<= 500"},
                {"svg-200k-loose-group-max-ui-stall-ms", "<= 500"}});
}
BENCHMARK(BM_Svg200kLooseDeleteAndGroup)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Svg20kLoosePreviewCpu(benchmark::State& state) {
    const auto input = benchDir() / "paths_20k.svg";
    writeSvg(input, 20000);
    reportRoad(state, "preview", input, {{"svg-20k-loose-preview-cpu-percent", "<= 20"}});
}
BENCHMARK(BM_Svg20kLoosePreviewCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Svg20kUndoMemory(benchmark::State& state) {
    const auto input = benchDir() / "paths_20k.svg";
    writeSvg(input, 20000);
    reportRoad(state, "undo", input, {{"svg-20k-undo-mb-per-move", "<= 1"}});
}
BENCHMARK(BM_Svg20kUndoMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    self = std::filesystem::canonical("/proc/self/exe").string();
    // --child <pan|edit|preview|undo> <input> <folder> <results>
    if (argc >= 6 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return runChild(1, argv, argv[2], argv[3], argv[4], argv[5]);
    }
    if (!runsUnderXvfb(argc, argv)) return 1;
    return kxbench::runWithRatios(argc, argv);
}

// kx-bench-deps: kx_app Qt6::Test
// How long the window stops answering with a large drawing on the design page, on the real window
// under Xvfb at 1280 x 800, each figure the longest gap of a 5 ms UI-thread timer in a fresh child
// process of this bench. The drawing comes in through the album, as the user brings a file:
// - a 50 MB raster G-code job (as the G-code reader's bench makes it), kept at its size in the
//   oversize question: from the element's arrival until the first auto-save is due;
// - an SVG of 200,000 paths made larger than the import limit: from "缩放显示" in the oversize
//   question until the first auto-save is due;
// - the same SVG within the limit: the first auto-save, from when it is due until it is written;
// - an SVG of one path of 2,000 near-full arcs (38 KB), small to read and slow to draw: from the
//   album until its first auto-save is written, then ten wheel pans until the canvas settles.
// Each runs once more with the canvas's own painting left out (its paint events dropped), to tell
// the work of a frame from the rest. A side counts only when the drawing arrived whole.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QWheelEvent>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "bench/app_road.h"
#include "bench/large_drawings.h"
#include "bench/peer_programs.h"
#include "bench/ui_stall.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_listener.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_picture_cache.h"
#include "foundation/startup/global_application.h"
#include "foundation/util/file_folders.h"
#include "project/product/kx_product.h"
#include "test_support/wait_until.h"

namespace {

using namespace kxbench;

constexpr int kSvgPaths = 200000;
// Reading a large file takes a while before the question or the drawing shows.
constexpr int kArrivalMs = 240000;
constexpr int kIdleMs = 180000;

std::string self;

// Drops the paint events of one widget: the rest of the window works as before.
struct NoPaint : QObject {
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }
};

struct StallRoad : AppPages {
    StallRoad(kx::MyApp& window, BenchShellHost& shellHost, std::ofstream& results, std::string mode,
              bool paintCanvas)
        : AppPages{window},
          shellHost(shellHost),
          results(results),
          mode(std::move(mode)),
          paintCanvas(paintCanvas) {}

    BenchShellHost& shellHost;
    std::ofstream& results;
    std::string mode;
    bool paintCanvas = true;

    kx::CanvasDelegate& canvas() const { return kx::CreationMixin::tqProduct().canvasDelegate(); }

    void report(const std::string& name, double value) { results << name << ' ' << value << '\n'; }

    bool arrivedWhole() const {
        const auto& top = canvas().canvasElementManager().elements();
        if (top.size() != 1) return false;
        if (mode == "gcoderot") return true;
        if (mode == "gcode" || mode == "arcs")
            return !dynamic_cast<kx::ElementGroupPainter*>(top.front().get());
        auto* group = dynamic_cast<kx::ElementGroupPainter*>(top.front().get());
        return group && int(group->children().size()) == kSvgPaths;
    }

    void answerOversize(const char* button) {
        QPushButton* answer = nullptr;
        need(kx::waitUntil(
                 [&] {
                     answer =
                         dialogs()->hasOpenDialog()
                             ? dialogs()->topRoute()->findChild<QPushButton*>(QString::fromLatin1(button))
                             : nullptr;
                     return answer && answer->isVisible();
                 },
                 kArrivalMs),
             "no oversize question");
        dialogs()->topRoute()->finishTransition();
        runFor(300);
        if (std::string(button) == "zoomDisplay") stalls.restart();
        click(answer);
    }

    UiStallWatch stalls;
    qint64 arrivedAt = -1;
    qint64 idleAt = -1;

    // Ten wheel steps over the canvas, as a user pans, then until every picture is sharp again.
    void panTenTimes(const char* name, bool fromNow = true) {
        kx::CanvasWidget* widget = page()->canvasWidget();
        if (fromNow) stalls.restart();
        for (int step = 0; step < 10; ++step) {
            const QPointF at = widget->rect().center();
            QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, step < 5 ? -120 : 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(widget, &wheel);
            runFor(150);
        }
        need(kx::waitUntil([&] { return canvas().canvasElementManager().pictureCache().isSettled(); },
                           kIdleMs),
             "the pans did not settle");
        report(name, double(stalls.maxGap()));
    }

    void run(const QString& file) {
        // Ahead of the page's own listener, so the moments are taken before the page acts on them.
        auto listener = std::make_shared<kx::CanvasListener>();
        listener->onCanvasElementListChanged = [this](const kx::ElementList&, const kx::ElementList& now,
                                                      const kx::ElementList&, kx::UndoType) {
            if (arrivedAt < 0 && !now.empty()) {
                arrivedAt = stalls.now();
                if (mode == "gcode") stalls.restart();
            }
        };
        listener->onCanvasIdle = [this](kx::CanvasDelegate*, std::chrono::milliseconds) {
            if (arrivedAt < 0 || idleAt >= 0) return;
            idleAt = stalls.now();
            if (mode == "gcode") report("gcode-50mb-after-import-max-ui-stall-ms", double(stalls.maxGap()));
            if (mode == "svgfit") report("svg-200k-fit-max-ui-stall-ms", double(stalls.maxGap()));
            // The arcs' figure runs on from the album to the end of the auto-save.
            if (mode != "arcs") stalls.restart();
        };
        canvas().addCanvasListener(listener);

        shellHost.picture = file;
        if (mode == "arcs") stalls.restart();
        click(home()->albumTile());
        need(kx::waitUntil([&] { return page() != nullptr; }), "no design page");
        NoPaint noPaint;
        if (!paintCanvas) page()->canvasWidget()->installEventFilter(&noPaint);
        if (mode == "gcode") answerOversize("originalSize");
        if (mode == "svgfit" || mode == "gcoderot") answerOversize("zoomDisplay");
        need(kx::waitUntil([&] { return arrivedAt >= 0; }, kArrivalMs), "the drawing did not arrive");
        need(arrivedWhole(), "the drawing arrived in part");
        need(kx::waitUntil([&] { return idleAt >= 0; }, kIdleMs), "no auto-save was due");
        need(kx::waitUntil(
                 [&] { return !canvas().isElementListChanged && !canvas().isElementPropertyChanged; },
                 kIdleMs),
             "the auto-save did not end");
        const qint64 saveStall = stalls.maxGap();
        if (mode == "arcs") {
            report("svg-arcs-import-max-ui-stall-ms", double(saveStall));
            panTenTimes("svg-arcs-pan-max-ui-stall-ms");
        } else if (mode == "gcoderot") {
            // Turned as the property panel's angle field turns it.
            stalls.restart();
            auto& manager = canvas().canvasElementManager();
            manager.canvasElementControlManager().rotateElement(manager.elements().front(), M_PI / 6);
            runFor(300);
            panTenTimes("gcode-50mb-rotated-pan-max-ui-stall-ms", false);
        } else {
            report(
                mode == "gcode" ? "gcode-50mb-autosave-max-ui-stall-ms" : "svg-200k-autosave-max-ui-stall-ms",
                double(saveStall));
        }
        need(QFile::exists(
                 QDir(kx::fileFolder(QStringLiteral(".project"))).filePath(QStringLiteral(".tqproject"))),
             "no project written");
        canvas().removeCanvasListener(listener);
        if (!paintCanvas) page()->canvasWidget()->removeEventFilter(&noPaint);
    }
};

int runChild(int argc, char** argv, const std::string& mode, bool paintCanvas, const char* input,
             const char* folder, const char* resultsPath) {
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    kx::setFileDirectoryForTesting(QString::fromLocal8Bit(folder));
    static BenchShellHost shellHost;
    std::ofstream results(resultsPath);
    return walkRoad(shellHost, "large-drawing-stalls", results, [&](kx::MyApp& shown) {
        StallRoad(shown, shellHost, results, mode, paintCanvas).run(QString::fromLocal8Bit(input));
    });
}

std::map<std::string, double> runSide(const std::string& mode, bool paintCanvas,
                                      const std::filesystem::path& input) {
    return runForFigures({self, "--child", mode, paintCanvas ? "paint" : "nopaint", input.string()},
                         "files-" + mode + (paintCanvas ? "" : "-nopaint"));
}

void reportSide(benchmark::State& state, const std::map<std::string, double>& figures, bool paintCanvas,
                const std::map<std::string, std::string>& targets) {
    for (const auto& [name, value] : figures) {
        const auto target = targets.find(name);
        const std::string shown = paintCanvas ? name : name + "-without-canvas-paint";
        state.counters[shown] = value;
        kxbench::reportRatio(shown, value, paintCanvas && target != targets.end() ? target->second : "none");
    }
}

void runMode(benchmark::State& state, const std::string& mode, const std::filesystem::path& input,
             const std::map<std::string, std::string>& targets) {
    for (auto _ : state) {
        // Pans measure frames: without the canvas's painting there is nothing to tell apart.
        const bool pans = mode == "arcs" || mode == "gcoderot";
        for (const bool paintCanvas : {true, false}) {
            if (pans && !paintCanvas) continue;
            const auto figures = runSide(mode, paintCanvas, input);
            if (figures.empty()) {
                state.SkipWithError("the road through the program failed");
                return;
            }
            reportSide(state, figures, paintCanvas, targets);
        }
        state.SetIterationTime(0.001);
    }
}

void BM_GCode50MbAfterImport(benchmark::State& state) {
    const auto input = benchDir() / "raster.gcode";
    const std::string& text = rasterGCode();
    writeFile(input, text.data(), text.size());
    runMode(state, "gcode", input, {{"gcode-50mb-after-import-max-ui-stall-ms", "<= 200"}});
}
BENCHMARK(BM_GCode50MbAfterImport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Svg200kFit(benchmark::State& state) {
    const auto input = benchDir() / "paths_200k_large.svg";
    writeSvg(input, kSvgPaths, 400);
    runMode(state, "svgfit", input, {{"svg-200k-fit-max-ui-stall-ms", "<= 200"}});
}
BENCHMARK(BM_Svg200kFit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Svg200kAutoSave(benchmark::State& state) {
    const auto input = benchDir() / "paths_200k.svg";
    writeSvg(input, kSvgPaths);
    runMode(state, "svgsave", input, {{"svg-200k-autosave-max-ui-stall-ms", "<= 200"}});
}
BENCHMARK(BM_Svg200kAutoSave)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SvgArcsThroughTheAlbum(benchmark::State& state) {
    const auto input = benchDir() / "arcs_2000.svg";
    std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0";
    for (int i = 0; i < 2000; ++i) text += " a1 1 0 1 1 0.001 0";
    text += "\"/></svg>\n";
    writeFile(input, text.data(), text.size());
    runMode(state, "arcs", input,
            {{"svg-arcs-import-max-ui-stall-ms", "<= 200"}, {"svg-arcs-pan-max-ui-stall-ms", "<= 200"}});
}
BENCHMARK(BM_SvgArcsThroughTheAlbum)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GCode50MbRotatedThroughTheAlbum(benchmark::State& state) {
    const auto input = benchDir() / "raster.gcode";
    const std::string& text = rasterGCode();
    writeFile(input, text.data(), text.size());
    runMode(state, "gcoderot", input, {{"gcode-50mb-rotated-pan-max-ui-stall-ms", "<= 200"}});
}
BENCHMARK(BM_GCode50MbRotatedThroughTheAlbum)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    self = std::filesystem::canonical("/proc/self/exe").string();
    // --child <mode> <paint|nopaint> <input> <folder> <results>
    if (argc >= 7 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return runChild(1, argv, argv[2], std::strcmp(argv[3], "paint") == 0, argv[4], argv[5], argv[6]);
    }
    if (!runsUnderXvfb(argc, argv)) return 1;
    return kxbench::runWithRatios(argc, argv);
}

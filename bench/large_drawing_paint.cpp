// kx-bench-deps: kx_design kx_project
// Painting a large drawing on a shown canvas of 1280 x 800 under a private Xvfb, each measurement in a
// fresh process of this program:
// - a 50 MB raster job as G-code: the median time of a repaint after a pan step, and the longest the
//   UI thread goes without turning its event loop (a 5 ms timer's largest gap) from a zoom step until
//   the canvas shows the zoomed drawing sharp;
// - an SVG of 200,000 paths under the preview's glow: the process's processor time over 10 s of wall
//   time, in percent of one core.
// A side counts only when the drawing arrived whole.
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "bench/large_drawings.h"
#include "bench/peer_programs.h"
#include "bench/under_xvfb.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/element/path_element_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_picture_cache.h"
#include "design/workspace/canvas_shadow_hint.h"
#include "device/tests/tq_status_fixture.h"
#include "foundation/config/global_config.h"
#include "foundation/startup/global_application.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/util/file_folders.h"
#include "project/io/kx_canvas_project.h"

namespace {

constexpr int kNoDrawing = 3;
constexpr int kPanSteps = 7;
constexpr int kMeasureMs = 10000;

std::string self;

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Turns the event loop until the condition holds or the time is up; answers the condition.
bool runUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) return false;
        runFor(5);
    }
    return true;
}

// The 5 ms timer of the import bench: the largest gap between two of its ticks.
struct StallWatch {
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 maxGap = 0;
    QTimer ticker;

    StallWatch() {
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            maxGap = std::max(maxGap, now - lastTick);
            lastTick = now;
        });
    }
    void start() {
        clock.start();
        lastTick = 0;
        maxGap = 0;
        ticker.start(5);
    }
    qint64 stop() {
        ticker.stop();
        return std::max(maxGap, clock.elapsed() - lastTick);
    }
};

// Whether the canvas shows every element as it draws it, nothing pending.
bool settled(kx::CanvasDelegate& delegate) {
    return delegate.canvasElementManager().pictureCache().isSettled();
}

struct Shown {
    QWidget window;
    kx::CanvasDelegate delegate;
    std::optional<kx::CanvasWidget> canvas;
    std::optional<kx::CanvasShadowHint> hint;

    Shown() {
        window.resize(1280, 800);
        window.show();
        kx::GlobalConfig::def().globalContext = &window;
        canvas.emplace(&delegate, &window);
        canvas->resize(window.size());
        canvas->show();
    }

    // Imports the file; answers whether the drawing arrived with the expected top element.
    bool import(const char* file, const std::function<bool(kx::ElementPainter&)>& whole) {
        bool done = false;
        kx::KXCanvasProject::addElementListToCanvas(nullptr, delegate, {QString::fromLocal8Bit(file)})
            .then(&window, [&] { done = true; })
            .onFailed(&window, [&] { done = true; });
        if (!runUntil([&] { return done; }, 600000)) return false;
        const auto& top = delegate.canvasElementManager().elements();
        if (top.size() != 1 || !whole(*top.front())) return false;
        // The view the import leaves: zoom and centring animations done, the drawing shown.
        runFor(500);
        canvas->repaint();
        return runUntil([&] { return settled(delegate); }, 600000);
    }
};

int runGCode(const char* file, std::ofstream& out) {
    Shown shown;
    const bool arrived = shown.import(file, [](kx::ElementPainter& e) {
        auto* path = dynamic_cast<kx::PathElementPainter*>(&e);
        if (!path || !path->path) return false;
        std::fprintf(stderr, "G-code path of %d elements\n", int(path->path->elementCount()));
        return path->path->elementCount() > 1000;
    });
    if (!arrived) return kNoDrawing;
    kx::CanvasViewBox& viewBox = shown.delegate.canvasViewBox();
    std::vector<double> repaints;
    for (int step = 0; step < kPanSteps; ++step) {
        viewBox.translateBy(40 / viewBox.scaleX(), 0);
        QElapsedTimer clock;
        clock.start();
        shown.canvas->repaint();
        repaints.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    // One zoom step about the centre, animated as the zoom control's is.
    StallWatch watch;
    watch.start();
    const QPointF pivot = viewBox.canvasVisibleBounds().center();
    bool zoomed = false;
    viewBox.scaleBy(true, pivot, 1.25, 1.25).then(&shown.window, [&](bool) { zoomed = true; });
    const bool sharp = runUntil([&] { return zoomed && settled(shown.delegate); }, 600000);
    shown.canvas->repaint();
    const qint64 stall = watch.stop();
    if (!sharp) return kNoDrawing;
    out << "gcode-50mb-repaint-ms " << kxbench::median(repaints) << '\n';
    out << "gcode-50mb-zoom-max-ui-stall-ms " << stall << '\n';
    return 0;
}

int runSvgGlow(const char* file, std::ofstream& out) {
    Shown shown;
    shown.hint.emplace(&shown.window);
    shown.hint->resize(shown.window.size());
    shown.hint->show();
    const bool arrived = shown.import(file, [](kx::ElementPainter& e) {
        auto* group = dynamic_cast<kx::ElementGroupPainter*>(&e);
        return group && group->children().size() == 200000u;
    });
    if (!arrived) return kNoDrawing;
    // What the engraver reports while it traces the frame.
    kx::test::TqStatusFixture::set(kx::TqHelper::deviceState, kx::DeviceState::DEVICE_STATE_ENGRAVE_PREVIEW);
    runFor(1000);
    if (!shown.hint->isAnimating()) return kNoDrawing;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(kMeasureMs);
    const double percent = 100.0 * (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
    kx::test::TqStatusFixture::set(kx::TqHelper::deviceState, kx::DeviceState::DEVICE_STATE_IDLE);
    out << "svg-200k-preview-cpu-percent " << percent << '\n';
    return 0;
}

int runChild(int argc, char** argv, const std::string& mode, const char* file, const char* folder,
             const char* resultsPath) {
    kx::GlobalApplication app(argc, argv);
    kx::setFileDirectoryForTesting(QString::fromLocal8Bit(folder));
    kx::initQvs();
    std::ofstream out(resultsPath);
    return mode == "gcode" ? runGCode(file, out) : runSvgGlow(file, out);
}

void runMode(benchmark::State& state, const std::string& mode, const std::filesystem::path& file) {
    for (auto _ : state) {
        const auto figures = kxbench::runForFigures({self, "--child", mode, file.string()}, mode + "-files");
        if (figures.empty()) {
            state.SkipWithError("the drawing did not arrive or did not settle");
            return;
        }
        for (const auto& [name, value] : figures) {
            const char* target = name == "gcode-50mb-repaint-ms"          ? "<= 30"
                                 : name == "svg-200k-preview-cpu-percent" ? "<= 20"
                                                                          : "<= 200";
            kxbench::reportRatio(name, value, target);
        }
        state.SetIterationTime(0.001);
    }
}

void BM_GCode50MbPanAndZoom(benchmark::State& state) {
    const auto file = kxbench::benchDir() / "raster.gcode";
    const std::string& text = kxbench::rasterGCode();
    kxbench::writeFile(file, text.data(), text.size());
    runMode(state, "gcode", file);
}
BENCHMARK(BM_GCode50MbPanAndZoom)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Svg200kUnderGlow(benchmark::State& state) {
    const auto file = kxbench::benchDir() / "paths_200k.svg";
    kxbench::writeSvg(file, 200000);
    runMode(state, "svg", file);
}
BENCHMARK(BM_Svg200kUnderGlow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    self = std::filesystem::canonical("/proc/self/exe").string();
    // --child <gcode|svg> <file> <folder> <results>
    if (argc >= 6 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return runChild(1, argv, argv[2], argv[3], argv[4], argv[5]);
    }
    // The figures are those of a real X server's window, at a fixed size: a private Xvfb.
    if (!kxbench::runsUnderXvfb(argc, argv)) return 1;
    return kxbench::runWithRatios(argc, argv);
}

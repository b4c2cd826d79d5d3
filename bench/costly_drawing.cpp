// kx-bench-deps: kx_design kx_design_engrave kx_project
// Drawings that are slow to draw, on a shown canvas of 1280 x 800 under a private Xvfb, each in a
// fresh process of this program; a stall is the longest the UI thread goes without turning its event
// loop (a 5 ms timer's largest gap):
// - an SVG of one path of 2,000 near-full arcs (38 KB): from the start of its import until the
//   canvas shows it settled, then over ten wheel pans until it is settled again;
// - the 50 MB raster job as G-code, turned by 30 degrees, then ten wheel pans, until settled;
// - the SVG of 200,000 paths, all selected: from the job's start until every element's block is in
//   the job file (streaming starts after that);
// - 24 photos of 1200 x 800 on a canvas of 1900 x 1000 at pixel ratio 1.5 (the offscreen platform:
//   the window is larger than the Xvfb screen), after a pan and a zoom step: the resident memory with
//   pictures over that with no element drawn from a picture (the cache's cost threshold beyond
//   every element).
// A side counts only when the drawing arrived whole and settled.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include "bench/large_drawings.h"
#include "bench/peer_programs.h"
#include "bench/ui_stall.h"
#include "bench/under_xvfb.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/element/path_element_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_picture_cache.h"
#include "design/engrave/job_gcode_assembler.h"
#include "foundation/config/global_config.h"
#include "foundation/startup/global_application.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/util/file_folders.h"
#include "project/bean/project_bean.h"
#include "project/element/engrave_layer.h"
#include "project/io/kx_canvas_project.h"

namespace {

using kxbench::UiStallWatch;

constexpr int kFailed = 3;
constexpr int kLongMs = 600000;

std::string self;

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool runUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) return false;
        runFor(5);
    }
    return true;
}

// One path of near-full arcs, as a drawing program writes a spiral of circles.
void writeArcsSvg(const std::filesystem::path& path, int arcs) {
    std::ofstream out(path);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"80mm\" height=\"80mm\" viewBox=\"-2 -2 4 4\">\n"
        << "<path fill=\"none\" stroke=\"black\" d=\"M0 0";
    for (int i = 0; i < arcs; ++i) out << " a1 1 0 1 1 0.001 0";
    out << "\"/>\n</svg>\n";
}

struct Shown {
    QWidget window;
    kx::CanvasDelegate delegate;
    std::optional<kx::CanvasWidget> canvas;

    explicit Shown(const QSize& size = QSize(1280, 800)) {
        window.resize(size);
        window.show();
        kx::GlobalConfig::def().globalContext = &window;
        canvas.emplace(&delegate, &window);
        canvas->resize(window.size());
        canvas->show();
    }

    kx::ElementPictureCache& pictures() { return delegate.canvasElementManager().pictureCache(); }
    bool settled() { return !delegate.canvasViewBox().isAnimating() && pictures().isSettled(); }
    bool settle() {
        runFor(300);
        canvas->update();
        return runUntil([&] { return settled(); }, kLongMs);
    }

    bool import(const std::string& file, size_t members) {
        bool done = false;
        kx::KXCanvasProject::addElementListToCanvas(nullptr, delegate, {QString::fromStdString(file)})
            .then(&window, [&] { done = true; })
            .onFailed(&window, [&] { done = true; });
        if (!runUntil([&] { return done; }, kLongMs)) return false;
        const auto& top = delegate.canvasElementManager().elements();
        if (top.size() != 1) return false;
        auto* group = dynamic_cast<kx::ElementGroupPainter*>(top.front().get());
        const size_t count = group ? group->children().size() : 1;
        std::fprintf(stderr, "arrived: %zu element(s), paint cost %lld\n", count,
                     static_cast<long long>(top.front()->paintCost()));
        return count == members && settle();
    }

    // A wheel step without a modifier: the view pans.
    void wheelPan(int step) {
        const QPointF at = canvas->rect().center();
        QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, step % 2 ? -120 : 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&*canvas, &wheel);
    }

    void tenPans() {
        for (int step = 0; step < 10; ++step) {
            wheelPan(step / 5);
            runFor(150);
        }
    }
};

int runArcs(const std::string& file, std::ofstream& out) {
    Shown shown;
    UiStallWatch stalls;
    if (!shown.import(file, 1)) return kFailed;
    out << "svg-arcs-import-max-ui-stall-ms " << stalls.maxGap() << '\n';
    stalls.restart();
    shown.tenPans();
    if (!shown.settle()) return kFailed;
    out << "svg-arcs-pan-max-ui-stall-ms " << stalls.maxGap() << '\n';
    return 0;
}

int runRotatedGCode(const std::string& file, std::ofstream& out) {
    Shown shown;
    if (!shown.import(file, 1)) return kFailed;
    UiStallWatch stalls;
    const kx::ElementPtr element = shown.delegate.canvasElementManager().elements().front();
    element->rotateBy(M_PI / 6);
    runFor(300);
    shown.tenPans();
    if (!shown.settle()) return kFailed;
    out << "gcode-50mb-rotated-pan-max-ui-stall-ms " << stalls.maxGap() << '\n';
    return 0;
}

int runJobStart(const std::string& file, const std::string& folder, std::ofstream& out) {
    Shown shown;
    if (!shown.import(file, 200000)) return kFailed;
    // Its paths as elements of their own, all selected: a group goes into a job as a picture.
    auto& manager = shown.delegate.canvasElementManager();
    const kx::ElementList paths =
        std::dynamic_pointer_cast<kx::ElementGroupPainter>(manager.elements().front())->children();
    manager.resetElementList(paths);
    manager.resetSelectElement(paths);
    // Drawn with its selection before the clock starts: 200,000 loose paths take a while a frame.
    if (!shown.settle()) return kFailed;
    shown.canvas->repaint();
    runFor(500);
    kx::ProjectBean project = kx::ProjectBean::createNew(0);
    kx::LaserOptionsBean line;
    line.layerId = QString::fromLatin1(kx::kLayerLine);
    line.dpi = 20;
    line.printPower = 100;
    line.printDepth = 400;
    project.setLaserOptionsList(QList<kx::LaserOptionsBean>{line});
    kx::JobGcodeAssembler assembler(
        shown.delegate.canvasElementManager(), [&] { return project; }, nullptr);
    const QString path = QString::fromStdString(folder) + QStringLiteral("/job.nc");
    int done = 0;
    bool failed = false;
    UiStallWatch stalls;
    const int count = assembler.start(
        path, [&] { ++done; }, [&](const QString&) { failed = true; });
    if (!runUntil([&] { return failed || done == count; }, kLongMs) || failed) return kFailed;
    out << "svg-200k-job-start-max-ui-stall-ms " << stalls.maxGap() << '\n';
    std::fprintf(stderr, "job of %d elements, %lld bytes\n", count,
                 static_cast<long long>(QFile(path).size()));
    return 0;
}

int runPhotos(bool pictures, std::ofstream& out) {
    Shown shown(QSize(1900, 1000));
    if (!pictures) shown.pictures().setCostlyPaintCost(std::numeric_limits<qint64>::max());
    const QRectF visible = shown.delegate.canvasViewBox().canvasVisibleBounds();
    kx::ElementList photos;
    for (int i = 0; i < 24; ++i) {
        QImage image(1200, 800, QImage::Format_ARGB32);
        image.fill(QColor::fromHsv(i * 15, 80, 240));
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 9));
        for (int r = 30 + i; r < 600; r += 50) painter.drawEllipse(QPointF(600, 400), r, r * 0.7);
        painter.end();
        auto photo = std::make_shared<kx::ImageElementPainter>();
        photo->image = image;
        kx::PaintProperty property;
        const double w = visible.width() / 6, h = visible.height() / 4;
        property.initWith(
            QRectF(visible.left() + (i % 6) * w, visible.top() + (i / 6) * h, w * 0.95, h * 0.95));
        photo->setPaintProperty(property);
        photos.push_back(photo);
    }
    shown.delegate.canvasElementManager().resetElementList(photos);
    if (!shown.settle()) return kFailed;
    shown.wheelPan(0);
    if (!shown.settle()) return kFailed;
    kx::CanvasViewBox& viewBox = shown.delegate.canvasViewBox();
    bool zoomed = false;
    viewBox.scaleBy(true, viewBox.canvasVisibleBounds().center(), 1.25, 1.25).then(&shown.window, [&](bool) {
        zoomed = true;
    });
    if (!runUntil([&] { return zoomed; }, kLongMs) || !shown.settle()) return kFailed;
    runFor(1000);
    out << (pictures ? "photos-24-rss-mb-with-pictures " : "photos-24-rss-mb-drawn-directly ")
        << kxbench::residentMb() << '\n';
    return 0;
}

int runChild(int argc, char** argv, const std::string& mode, const std::string& file,
             const std::string& folder, const std::string& resultsPath) {
    kx::GlobalApplication app(argc, argv);
    kx::setFileDirectoryForTesting(QString::fromStdString(folder));
    kx::initQvs();
    std::ofstream out(resultsPath);
    if (mode == "arcs") return runArcs(file, out);
    if (mode == "gcode") return runRotatedGCode(file, out);
    if (mode == "job") return runJobStart(file, folder, out);
    return runPhotos(mode == "photos-pictures", out);
}

std::map<std::string, double> runMode(const std::string& mode, const std::filesystem::path& file) {
    return kxbench::runForFigures({self, "--child", mode, file.string()}, mode + "-files");
}

bool reportStalls(benchmark::State& state, const std::map<std::string, double>& figures) {
    if (figures.empty()) {
        state.SkipWithError("the drawing did not arrive or did not settle");
        return false;
    }
    for (const auto& [name, value] : figures) {
        state.counters[name] = value;
        kxbench::reportRatio(name, value, "<= 200");
    }
    return true;
}

void BM_SvgArcsImportAndPan(benchmark::State& state) {
    const auto file = kxbench::benchDir() / "arcs_2000.svg";
    writeArcsSvg(file, 2000);
    for (auto _ : state) {
        if (!reportStalls(state, runMode("arcs", file))) return;
        state.SetIterationTime(0.001);
    }
}
BENCHMARK(BM_SvgArcsImportAndPan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GCode50MbRotatedPan(benchmark::State& state) {
    const auto file = kxbench::benchDir() / "raster.gcode";
    const std::string& text = kxbench::rasterGCode();
    kxbench::writeFile(file, text.data(), text.size());
    for (auto _ : state) {
        if (!reportStalls(state, runMode("gcode", file))) return;
        state.SetIterationTime(0.001);
    }
}
BENCHMARK(BM_GCode50MbRotatedPan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Svg200kJobStart(benchmark::State& state) {
    const auto file = kxbench::benchDir() / "paths_200k.svg";
    kxbench::writeSvg(file, 200000);
    for (auto _ : state) {
        if (!reportStalls(state, runMode("job", file))) return;
        state.SetIterationTime(0.001);
    }
}
BENCHMARK(BM_Svg200kJobStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Photos24PictureMemory(benchmark::State& state) {
    for (auto _ : state) {
        const auto with = runMode("photos-pictures", {});
        const auto without = runMode("photos-direct", {});
        if (with.empty() || without.empty()) {
            state.SkipWithError("the photos did not settle");
            return;
        }
        const double a = with.begin()->second;
        const double b = without.begin()->second;
        state.counters["rss-mb-with-pictures"] = a;
        state.counters["rss-mb-drawn-directly"] = b;
        kxbench::reportRatio("photos-24-picture-cache-rss-ratio", a / b, "<= 1.6");
        state.SetIterationTime(0.001);
    }
}
BENCHMARK(BM_Photos24PictureMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    self = std::filesystem::canonical("/proc/self/exe").string();
    // --child <arcs|gcode|job|photos-pictures|photos-direct> <file> <folder> <results>
    if (argc >= 6 && std::strcmp(argv[1], "--child") == 0) {
        const std::string mode = argv[2];
        if (mode.rfind("photos", 0) == 0) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            qputenv("QT_SCALE_FACTOR", "1.5");
        } else {
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
        return runChild(1, argv, mode, argv[3], argv[4], argv[5]);
    }
    if (!kxbench::runsUnderXvfb(argc, argv)) return 1;
    return kxbench::runWithRatios(argc, argv);
}

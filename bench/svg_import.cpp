// kx-bench-deps: kx_project kx_foundation
// A big SVG imported as the album does, each measurement in a fresh process of this program:
// - 20,000 paths: the longest the UI thread goes without turning its event loop while the import
//   runs (a 5 ms timer's largest gap), and how long until the loading overlay has painted;
// - 200,000 paths: the import's peak memory (VmHWM) with the drawing shown on a canvas, as the design
//   page shows it (its picture made), and that peak after the two saves that opening the frame
//   preview makes (on the save worker, everything selected in between), against the import's, and
//   what the process holds at rest after those saves against what it held after the import.
// A side counts only when the drawing arrived with every path.
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "bench/large_drawings.h"
#include "bench/peer_programs.h"
#include "bench/ui_stall.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_picture_cache.h"
#include "foundation/config/global_config.h"
#include "foundation/config/loading.h"
#include "foundation/overlay/loading_overlay_view.h"
#include "foundation/startup/global_application.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/util/file_folders.h"
#include "project/io/canvas_folder_project.h"
#include "project/io/kx_canvas_project.h"
#include "test_support/wait_until.h"

namespace {

constexpr int kNoDrawing = 3;
constexpr int kRoadFailed = 4;
// A save of the 200,000-path design takes seconds, far more on a loaded machine.
constexpr int kRoadLimitMs = 600000;
// The frame preview's wait before it selects everything and asks for its trace's save.
constexpr int kPreviewStartDelayMs = 100;

double statusMb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(length)) / 1024.0;
    }
    return 0;
}

double peakMb() {
    return statusMb("VmHWM:");
}

// What the process holds now.
double residentMb() {
    return statusMb("VmRSS:");
}

bool arrived(kx::CanvasDelegate& delegate, int paths) {
    const auto& top = delegate.canvasElementManager().elements();
    if (top.size() != 1) return false;
    auto* group = dynamic_cast<kx::ElementGroupPainter*>(top.front().get());
    return group && int(group->children().size()) == paths;
}

// Imports the file on a shown window; answers 0 and writes "<max stall ms> <overlay ms>" or
// "<import peak MB> <after preview saves peak MB> <resident MB after import> <resident MB after the
// saves>" to `out`.
int runChild(int argc, char** argv, const std::string& mode, const char* svg, const char* folder,
             const char* out, int paths) {
    kx::GlobalApplication app(argc, argv);
    kx::setFileDirectoryForTesting(QString::fromLocal8Bit(folder));
    kx::initQvs();
    QWidget window;
    window.resize(1280, 800);
    window.show();
    kx::GlobalConfig::def().globalContext = &window;
    kx::CanvasDelegate delegate;
    // The design page shows the drawing as it arrives; what showing it keeps belongs to the import.
    std::optional<kx::CanvasWidget> canvas;
    if (mode == "peak") {
        canvas.emplace(&delegate, &window);
        canvas->resize(window.size());
        canvas->show();
    }

    qint64 overlayPainted = -1;
    std::optional<kxbench::UiStallWatch> stalls;
    struct PaintWatch : QObject {
        std::function<void()> painted;
        bool eventFilter(QObject* object, QEvent* event) override {
            if (event->type() == QEvent::Paint && qobject_cast<kx::LoadingOverlayView*>(object)) painted();
            return false;
        }
    } watch;
    watch.painted = [&] {
        if (overlayPainted < 0) overlayPainted = stalls->now();
    };
    app.installEventFilter(&watch);

    stalls.emplace();
    auto done = kx::wrapLoading(
        kx::KXCanvasProject::addElementListToCanvas(nullptr, delegate, {QString::fromLocal8Bit(svg)}));
    int status = 0;
    done.then(&app,
              [&] {
                  stalls->stop();
                  if (!arrived(delegate, paths)) {
                      status = kNoDrawing;
                  } else if (mode == "stall") {
                      std::ofstream(out) << stalls->maxGap() << ' ' << overlayPainted << '\n';
                  } else {
                      // The design page shows the drawing from its picture once made, as the user sees it.
                      auto& elements = delegate.canvasElementManager();
                      const auto settled = [&] {
                          return kx::waitUntil([&] { return elements.pictureCache().isSettled(); }, kRoadLimitMs);
                      };
                      canvas->repaint();
                      if (!settled()) status = kRoadFailed;
                      const double importPeak = peakMb();
                      const double importResident = residentMb();
                      // What opening the frame preview does with a changed canvas, on the save worker
                      // while the window turns its events: a whole save, then, once its start delay
                      // is over, everything selected and the trace's own save without pictures. The
                      // project stays, as the program's does, with what it keeps of the saves.
                      kx::CanvasFolderProject project;
                      auto whole = project.saveProjectAsync(delegate, true);
                      std::optional<QFuture<std::optional<kx::ProjectBean>>> trace;
                      QTimer::singleShot(kPreviewStartDelayMs, &app, [&] {
                          elements.resetSelectElement(elements.elements());
                          trace = project.saveProjectAsync(delegate, false);
                      });
                      if (!kx::waitUntil([&] { return whole.isFinished() && trace && trace->isFinished(); },
                                         kRoadLimitMs) ||
                          !whole.result() || !trace->result() || !settled()) {
                          status = kRoadFailed;
                      }
                      std::ofstream(out) << importPeak << ' ' << peakMb() << ' ' << importResident << ' '
                                         << residentMb() << '\n';
                  }
                  QCoreApplication::exit(status);
              })
        .onFailed(&app, [] { QCoreApplication::exit(kNoDrawing); });
    return app.exec();
}

std::string self;

std::pair<double, double> readPair(const std::filesystem::path& path) {
    std::ifstream in(path);
    double a = -1;
    double b = -1;
    in >> a >> b;
    return {a, b};
}

// The third and fourth numbers of the file.
std::pair<double, double> readSecondPair(const std::filesystem::path& path) {
    std::ifstream in(path);
    double skipped = -1;
    double a = -1;
    double b = -1;
    in >> skipped >> skipped >> a >> b;
    return {a, b};
}

void BM_Svg20kImportStall(benchmark::State& state) {
    const auto dir = kxbench::benchDir();
    const auto svg = dir / "paths_20k.svg";
    kxbench::writeSvg(svg, 20000);
    std::vector<double> stalls;
    std::vector<double> overlays;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const auto folder = dir / ("stall" + std::to_string(round));
            std::filesystem::create_directories(folder);
            const auto out = dir / "stall.txt";
            std::filesystem::remove(out);
            const int rc = kxbench::runProgram(
                {self, "--child", "stall", svg.string(), folder.string(), out.string(), "20000"});
            if (rc != 0) {
                state.SkipWithError("the drawing did not arrive");
                return;
            }
            const auto [stall, overlay] = readPair(out);
            stalls.push_back(stall);
            overlays.push_back(overlay);
        }
        state.SetIterationTime(0.001);
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(overlays.begin(), overlays.end());
    kxbench::reportRatio("svg-20k-import-max-ui-stall-ms", stalls[stalls.size() / 2], "<= 200");
    kxbench::reportRatio("svg-20k-import-overlay-shown-ms", overlays[overlays.size() / 2], "<= 1500",
                         "-1: the import ended before the overlay was due");
}
BENCHMARK(BM_Svg20kImportStall)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Svg200kImportPeak(benchmark::State& state) {
    const auto dir = kxbench::benchDir();
    const auto svg = dir / "paths_200k.svg";
    kxbench::writeSvg(svg, 200000);
    for (auto _ : state) {
        const auto folder = dir / "peak";
        std::filesystem::create_directories(folder);
        const auto out = dir / "peak.txt";
        const int rc = kxbench::runProgram(
            {self, "--child", "peak", svg.string(), folder.string(), out.string(), "200000"});
        if (rc != 0) {
            state.SkipWithError(rc == kRoadFailed ? "no picture of the drawing, or a save failed"
                                                  : "the drawing did not arrive");
            return;
        }
        const auto [importPeak, previewPeak] = readPair(out);
        kxbench::reportRatio("svg-200k-import-peak-mb", importPeak, "none");
        kxbench::reportRatio("svg-200k-preview-peak/import-peak", previewPeak / importPeak, "<= 1.2");
        const auto [importResident, savedResident] = readSecondPair(out);
        kxbench::reportRatio("svg-200k-rss-after-save/rss-after-import", savedResident / importResident,
                             "<= 1.25",
                             "after import " + std::to_string(int(importResident)) + " MB, after the saves " +
                                 std::to_string(int(savedResident)) + " MB");
        state.SetIterationTime(0.001);
    }
}
BENCHMARK(BM_Svg200kImportPeak)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // --child <stall|peak> <svg> <folder> <out> <paths>
    if (argc >= 7 && std::strcmp(argv[1], "--child") == 0)
        return runChild(1, argv, argv[2], argv[3], argv[4], argv[5], std::atoi(argv[6]));
    self = std::filesystem::canonical("/proc/self/exe").string();
    return kxbench::runWithRatios(argc, argv);
}

// kx-bench-deps: kx_app Qt6::Test
// How long the program stays after its window is closed while a large drawing is still being read:
// the whole program in a fresh child process of this bench, on the real window under Xvfb at
// 1280 x 800. The drawing comes in through the album, as the user brings a file, and the window is
// closed 2 s later, as its close button closes it; the figure runs from the close until the process
// has ended. Two drawings: an SVG of 200,000 small paths, and 100 MB of G-code on one line, each the
// median of kRounds children, taken in turns; the line reports the larger. A reading counts only when the
// import was still under way at the close, the child ended with 0 and the stored project holds nothing of the
// drawing.
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/app_road.h"
#include "bench/large_drawings.h"
#include "bench/peer_programs.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/startup/global_application.h"
#include "foundation/util/file_folders.h"
#include "project/product/kx_product.h"
#include "test_support/wait_until.h"

namespace {

using namespace kxbench;

constexpr int kSvgPaths = 200000;
constexpr int kCloseAfterMs = 2000;
constexpr int kStartMs = 60000;
constexpr int kRounds = 3;

std::string self;

double monotonicMs() {
    // The same clock in the child and here: CLOCK_MONOTONIC is the machine's, not the process's.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// 100 MB of raster cuts on one line, as line tools count lines: its breaks are carriage returns
// alone, as old exporters write them. The reader takes them as line breaks, but cannot share the
// text out among threads, whose bands start after a line feed.
void writeOneLineGCode(const std::filesystem::path& path) {
    std::string text = rasterGCode();
    std::replace(text.begin(), text.end(), '\n', '\r');
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text << text;
    if (!out) throw std::runtime_error("cannot write the G-code");
}

// In the child: the album's drawing, the close 2 s after the design page shows, and the moment of
// the close in the results file.
int runChild(int argc, char** argv, const char* input, const char* folder, const char* resultsPath) {
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    kx::setFileDirectoryForTesting(QString::fromLocal8Bit(folder));
    static BenchShellHost shellHost;
    shellHost.picture = QString::fromLocal8Bit(input);
    startWindow(shellHost);
    int status = 0;
    QTimer::singleShot(0, &app, [&] {
        try {
            kx::MyApp* shown = shownWindow();
            need(shown && kx::waitUntil([&] { return shown->isVisible(); }, kStartMs), "no window");
            AppPages pages{*shown};
            click(pages.home()->albumTile());
            need(kx::waitUntil([&] { return pages.page() != nullptr; }, kStartMs), "no design page");
            runFor(kCloseAfterMs);
            auto& canvas = kx::CreationMixin::tqProduct().canvasDelegate();
            need(canvas.canvasElementManager().elements().empty(), "the import ended before the close");
            std::ofstream results(resultsPath);
            results << std::fixed << monotonicMs() << '\n';
            results.close();
            shown->windowHandle()->close();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "close-during-import: %s\n", e.what());
            status = 4;
            QCoreApplication::exit(status);
        }
    });
    const int loop = app.exec();
    return status != 0 ? status : loop;
}

// Close to the end of the process in ms, from a fresh child; throws when the reading does not count.
double closeToExitMs(const std::filesystem::path& input, const char* name) {
    const auto folder = benchDir() / (std::string("files-") + name);
    const auto results = benchDir() / "closed-at.txt";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::remove(results);
    const int status = runProgram({self, "--child", input.string(), folder.string(), results.string()});
    const double ended = monotonicMs();
    if (status != 0) throw std::runtime_error(std::string(name) + ": the child failed");
    std::ifstream in(results);
    double closed = 0;
    if (!(in >> closed)) throw std::runtime_error(std::string(name) + ": the window was never closed");
    // The design as the exit save left it: the drawing never reached the canvas, so nothing of it
    // is stored.
    const auto project = folder / ".project" / ".tqproject";
    if (std::filesystem::exists(project)) {
        const auto bytes = readFile(project);
        const std::string text(bytes.begin(), bytes.end());
        if (text.find("\"mtype\"") != std::string::npos)
            throw std::runtime_error(std::string(name) + ": the stored project holds elements");
    }
    std::filesystem::remove_all(folder);
    return ended - closed;
}

void BM_CloseDuringImport(benchmark::State& state) {
    const auto svg = benchDir() / "paths_200k.svg";
    const auto gcode = benchDir() / "one_line.gcode";
    writeSvg(svg, kSvgPaths);
    writeOneLineGCode(gcode);
    for (auto _ : state) {
        try {
            std::vector<double> svgTimes;
            std::vector<double> gcodeTimes;
            for (int round = 0; round < kRounds; ++round) {
                svgTimes.push_back(closeToExitMs(svg, "svg"));
                gcodeTimes.push_back(closeToExitMs(gcode, "gcode"));
            }
            const double svgMs = median(svgTimes);
            const double gcodeMs = median(gcodeTimes);
            state.counters["svg-200k-ms"] = svgMs;
            state.counters["gcode-100mb-one-line-ms"] = gcodeMs;
            state.counters["rounds"] = kRounds;
            reportRatio("close-during-import-exit-ms", std::max(svgMs, gcodeMs), "<= 2000",
                        "svg 200k " + std::to_string(int(svgMs)) + " ms, g-code 100 MB one line " +
                            std::to_string(int(gcodeMs)) + " ms");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        state.SetIterationTime(0.001);
    }
}
BENCHMARK(BM_CloseDuringImport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    self = std::filesystem::canonical("/proc/self/exe").string();
    // --child <input> <folder> <results>
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return runChild(1, argv, argv[2], argv[3], argv[4]);
    }
    if (!runsUnderXvfb(argc, argv)) return 1;
    return kxbench::runWithRatios(argc, argv);
}

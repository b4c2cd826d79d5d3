// kx-bench-deps: kx_app Qt6::Test
// How long the program stays after its window is closed while a large design is still being read:
// the whole program in a fresh child process of this bench, on the real window under Xvfb at
// 1280 x 800, the window closed as its close button closes it; the figure runs from the close until
// the process has ended. Five readings, each the median of kRounds children, taken in turns:
// - through the album, as the user brings a file, closed 2 s after the design page shows: an SVG of
//   200,000 small paths, and 100 MB of G-code on one line;
// - closed 1 s and 2 s into the restore read of that SVG's design stored as the project (364 MB),
//   reached by the home page's creation tile;
// - closed 1 s into the album's import of a .tq2 archive of a 135,000-path design (246 MB of project
//   text, under the 256 MB an archive entry may hold).
// The line reports the largest. A reading counts only when the read was still under way at the
// close, the child ended with 0 within 60 s of the close (a child still there then is killed and
// the run fails), its error log holds nothing, and the stored project holds nothing of an import, or
// is byte for byte what it was before a restore.
#include <signal.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/app_road.h"
#include "bench/child_close.h"
#include "bench/large_drawings.h"
#include "bench/peer_programs.h"
#include "bench/stored_design.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/startup/global_application.h"
#include "foundation/util/file_folders.h"
#include "foundation/zip/zip_file_encoder.h"
#include "project/io/canvas_folder_project.h"
#include "project/io/kx_canvas_project.h"
#include "project/product/kx_product.h"
#include "test_support/wait_until.h"

namespace {

using namespace kxbench;

constexpr int kSvgPaths = 200000;
constexpr int kArchivePaths = 135000;
constexpr int kCloseAfterMs = 2000;
constexpr int kCloseIntoReadMs = 1000;
constexpr int kCloseLateIntoReadMs = 2000;
constexpr int kStartMs = 60000;
constexpr double kEndLimitMs = 60000;
constexpr const char* kRestore = "--restore";
constexpr const char* kRestoreLate = "--restore-late";
constexpr int kRounds = 3;

std::string self;

using kxbench::monotonicMs;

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

// In the child: the album's drawing and the close 2 s after the design page shows, or the restore
// read of the stored project (input kRestore, or kRestoreLate for a close 2 s into it) or an
// archive's import and the close 1 s into it;
// the moment of the close in the results file.
int runChild(int argc, char** argv, const char* input, const char* folder, const char* resultsPath) {
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    kx::setFileDirectoryForTesting(QString::fromLocal8Bit(folder));
    static BenchShellHost shellHost;
    const bool late = std::strcmp(input, kRestoreLate) == 0;
    const bool restore = late || std::strcmp(input, kRestore) == 0;
    const bool archive = std::string_view(input).ends_with(".tq2");
    if (!restore) shellHost.picture = QString::fromLocal8Bit(input);
    startWindow(shellHost);
    int status = 0;
    QTimer::singleShot(0, &app, [&] {
        try {
            kx::MyApp* shown = shownWindow();
            need(shown && kx::waitUntil([&] { return shown->isVisible(); }, kStartMs), "no window");
            AppPages pages{*shown};
            click(restore ? pages.home()->creationTile() : pages.home()->albumTile());
            need(kx::waitUntil([&] { return pages.page() != nullptr; }, kStartMs), "no design page");
            runFor(late ? kCloseLateIntoReadMs : restore || archive ? kCloseIntoReadMs : kCloseAfterMs);
            if (restore) {
                need(kx::KXCreationPage::isReadingStoredProject(), "the restore read ended before the close");
            } else {
                auto& canvas = kx::CreationMixin::tqProduct().canvasDelegate();
                need(canvas.canvasElementManager().elements().empty(), "the import ended before the close");
            }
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

// In a child of its own, as the program leaves it: the SVG imported and stored as the project in
// `folder`, and, unless `archivePath` is empty, the same project as a .tq2 archive.
int makeStoredDesign(int argc, char** argv, const char* svg, const char* folder, const char* archivePath) {
    return kxbench::storeImportedDesign(argc, argv, svg, folder, [&](kx::CanvasFolderProject& project) {
        if (std::strlen(archivePath) == 0) return 0;
        kx::ZipFileEncoder encoder;
        encoder.create(QString::fromLocal8Bit(archivePath));
        encoder.addFile(QDir(*project.projectPath).filePath(QStringLiteral(".tqproject")),
                        QStringLiteral(".tqproject"));
        encoder.close();
        return 0;
    });
}

// The moment of the close the child wrote, if it has.
std::optional<double> closedAt(const std::filesystem::path& results) {
    std::ifstream in(results);
    double closed = 0;
    if (in >> closed) return closed;
    return std::nullopt;
}

int runChildWithin(const std::vector<std::string>& argv, const std::filesystem::path& results) {
    return kxbench::runChildWithin(
        argv, [&] { return closedAt(results); }, kEndLimitMs);
}

// Close to the end of the process in ms, from a fresh child; throws when the reading does not count.
// A restore reads `stored`, a copy of the stored project folder, which it must leave as it was.
double closeToExitMs(const std::string& input, const char* name, const std::filesystem::path& stored = {}) {
    const auto folder = benchDir() / (std::string("files-") + name);
    const auto results = benchDir() / "closed-at.txt";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::remove(results);
    const auto project = folder / ".project" / ".tqproject";
    if (!stored.empty())
        std::filesystem::copy(stored, folder / ".project", std::filesystem::copy_options::recursive);
    const int status = runChildWithin({self, "--child", input, folder.string(), results.string()}, results);
    const double ended = monotonicMs();
    if (status != 0) throw std::runtime_error(std::string(name) + ": the child failed");
    const auto closed = closedAt(results);
    if (!closed) throw std::runtime_error(std::string(name) + ": the window was never closed");
    // A read that failed before the close was no read under way at it.
    const auto errors = folder / "log" / "error.log";
    if (std::filesystem::exists(errors) && std::filesystem::file_size(errors) > 0)
        throw std::runtime_error(std::string(name) + ": the child logged an error");
    if (!stored.empty()) {
        if (readFile(project) != readFile(stored / ".tqproject"))
            throw std::runtime_error(std::string(name) + ": the stored project changed");
    } else if (std::filesystem::exists(project)) {
        // The design as the exit save left it: the drawing never reached the canvas, so nothing of
        // it is stored.
        const auto bytes = readFile(project);
        const std::string text(bytes.begin(), bytes.end());
        if (text.find("\"mtype\"") != std::string::npos)
            throw std::runtime_error(std::string(name) + ": the stored project holds elements");
    }
    std::filesystem::remove_all(folder);
    return ended - *closed;
}

void BM_CloseDuringImport(benchmark::State& state) {
    const auto svg = benchDir() / "paths_200k.svg";
    const auto gcode = benchDir() / "one_line.gcode";
    const auto stored = benchDir() / "stored-200k";
    const auto archiveSvg = benchDir() / "paths_135k.svg";
    const auto archiveFolder = benchDir() / "stored-135k";
    const auto archive = benchDir() / "design_135k.tq2";
    writeSvg(svg, kSvgPaths);
    writeSvg(archiveSvg, kArchivePaths);
    writeOneLineGCode(gcode);
    std::filesystem::remove_all(stored);
    std::filesystem::remove_all(archiveFolder);
    if (runProgram({self, "--make-stored", svg.string(), stored.string(), ""}) != 0 ||
        runProgram({self, "--make-stored", archiveSvg.string(), archiveFolder.string(), archive.string()}) !=
            0) {
        state.SkipWithError("the stored design could not be made");
        return;
    }
    for (auto _ : state) {
        try {
            std::vector<double> svgTimes;
            std::vector<double> gcodeTimes;
            std::vector<double> restoreTimes;
            std::vector<double> lateTimes;
            std::vector<double> archiveTimes;
            for (int round = 0; round < kRounds; ++round) {
                svgTimes.push_back(closeToExitMs(svg.string(), "svg"));
                gcodeTimes.push_back(closeToExitMs(gcode.string(), "gcode"));
                restoreTimes.push_back(closeToExitMs(kRestore, "restore", stored));
                lateTimes.push_back(closeToExitMs(kRestoreLate, "restore-late", stored));
                archiveTimes.push_back(closeToExitMs(archive.string(), "tq2"));
            }
            const double svgMs = median(svgTimes);
            const double gcodeMs = median(gcodeTimes);
            const double restoreMs = median(restoreTimes);
            const double lateMs = median(lateTimes);
            const double archiveMs = median(archiveTimes);
            state.counters["svg-200k-ms"] = svgMs;
            state.counters["gcode-100mb-one-line-ms"] = gcodeMs;
            state.counters["restore-200k-ms"] = restoreMs;
            state.counters["restore-200k-2s-ms"] = lateMs;
            state.counters["tq2-135k-ms"] = archiveMs;
            state.counters["rounds"] = kRounds;
            reportRatio("close-during-import-exit-ms",
                        std::max({svgMs, gcodeMs, restoreMs, lateMs, archiveMs}), "<= 2000",
                        "svg 200k " + std::to_string(int(svgMs)) + " ms, g-code 100 MB one line " +
                            std::to_string(int(gcodeMs)) + " ms, restore 200k " +
                            std::to_string(int(restoreMs)) + " ms (2 s in " + std::to_string(int(lateMs)) +
                            ")" + " ms, tq2 135k " + std::to_string(int(archiveMs)) + " ms");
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
    // --make-stored <svg> <project folder> <archive>
    if (argc >= 5 && std::strcmp(argv[1], "--make-stored") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return makeStoredDesign(1, argv, argv[2], argv[3], argv[4]);
    }
    if (!runsUnderXvfb(argc, argv)) return 1;
    return kxbench::runWithRatios(argc, argv);
}

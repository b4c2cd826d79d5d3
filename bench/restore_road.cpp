// kx-bench-deps: kx_app Qt6::Test
// The restore of a large stored design as the user meets it: the whole program in a fresh child
// process on the real window under Xvfb at 1280 x 800, the home page's creation tile clicked with the
// 200,000-path SVG's design stored as the project (364 MB). Two lines, from kRounds children:
// - svg-200k-restore-read/plain-write: from the click until the restore question shows, against a
//   plain write of the same project file into a fresh file in this run, the two taken in turns;
// - svg-200k-restore-then-idle-writes: the project files written in the 30 s after the question is
//   answered with a restore and nothing is edited (the most of any child).
// A child counts only when the question shows, the restore brings the design onto the canvas and its
// error log holds nothing.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/app_road.h"
#include "bench/large_drawings.h"
#include "bench/peer_programs.h"
#include "bench/stored_design.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/startup/global_application.h"
#include "foundation/util/file_folders.h"
#include "project/io/canvas_folder_project.h"
#include "project/io/kx_canvas_project.h"
#include "project/product/kx_product.h"
#include "test_support/wait_until.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/l10n/tq_module.h"

namespace {

using namespace kxbench;

constexpr int kSvgPaths = 200000;
constexpr int kStartMs = 60000;
constexpr int kReadLimitMs = 240000;
constexpr int kIdleMs = 30000;
constexpr int kRounds = 3;

std::string self;

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What tells one write of the project file from the next: a save writes a new file and renames it
// over the old one.
struct FileMark {
    bool exists = false;
    ino_t node = 0;
    qint64 modifiedNs = 0;
    off_t size = 0;
    bool operator==(const FileMark&) const = default;

    static FileMark of(const std::string& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return {};
        return {true, info.st_ino, qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                info.st_size};
    }
};

// The unnamed files this process writes in `folder` that have grown past any preview: project files
// on their way. A save writes each into a file of no name (O_TMPFILE) and names it when whole.
std::vector<ino_t> projectFilesBeingWritten(const std::string& folder) {
    std::vector<ino_t> nodes;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(fd.path(), unreadable).string();
        if (unreadable || !target.starts_with(folder + "/#") || !target.ends_with("(deleted)")) continue;
        struct stat info {};
        if (::stat(fd.path().c_str(), &info) == 0 && info.st_size > (off_t(1) << 20))
            nodes.push_back(info.st_ino);
    }
    return nodes;
}

// In the child: the stored project copied into a fresh file folder, the creation tile clicked, the
// time until the restore question shows, its answer "restore", then the project writes of 30 s.
int runChild(int argc, char** argv, const char* stored, const char* folder, const char* resultsPath) {
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    const std::filesystem::path files(folder);
    std::filesystem::copy(stored, files / ".project", std::filesystem::copy_options::recursive);
    const std::string projectFile = (files / ".project" / ".tqproject").string();
    kx::setFileDirectoryForTesting(QString::fromLocal8Bit(folder));
    static BenchShellHost shellHost;
    std::ofstream results(resultsPath);
    return walkRoad(
        shellHost, "restore-road", results,
        [&](kx::MyApp& window) {
            AppPages pages{window};
            const auto question = [&]() -> kx::IosNormalDialog* {
                auto* dialog = pages.topDialogPage<kx::IosNormalDialog>();
                return dialog && dialog->isVisible() &&
                               dialog->texts().message.value_or(QString()) ==
                                   kx::TQModule::creationRestoreTip()
                           ? dialog
                           : nullptr;
            };
            const double clicked = nowMs();
            click(pages.home()->creationTile());
            need(kx::waitUntil([&] { return question() != nullptr; }, kReadLimitMs), "no restore question");
            results << "restore-read-ms " << nowMs() - clicked << '\n';

            pages.dialogs()->topRoute()->finishTransition();
            const FileMark before = FileMark::of(projectFile);
            click(question()->confirmButton());
            auto& canvas = kx::CreationMixin::tqProduct().canvasDelegate();
            need(kx::waitUntil([&] { return !canvas.canvasElementManager().elements().empty(); }, kStartMs),
                 "the design was not restored");
            // A write of this design's file takes seconds, into an unnamed file in its folder that
            // then takes its name; a look every 20 ms sees each one, and one still under way at the
            // end counts too, as a busy machine may take longer than the window to finish it.
            int renames = 0;
            std::set<ino_t> writing;
            FileMark last = before;
            for (const double end = nowMs() + kIdleMs; nowMs() < end;) {
                runFor(20);
                const FileMark mark = FileMark::of(projectFile);
                if (!(mark == last)) ++renames;
                last = mark;
                for (const ino_t node : projectFilesBeingWritten((files / ".project").string()))
                    writing.insert(node);
            }
            results << "idle-writes " << std::max<std::size_t>(writing.size(), std::size_t(renames)) << '\n';
            const auto errors = files / "log" / "error.log";
            need(!std::filesystem::exists(errors) || std::filesystem::file_size(errors) == 0,
                 "the child logged an error");
        },
        true);
}

// In a child of its own: the stored project's read alone, as the restore's worker reads it, with the
// time of each step on the standard error (for a profiler's run of the read).
int readStored(int argc, char** argv, const char* folder) {
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    double began = nowMs();
    kx::CanvasFolderProject::readStepHook() = [&](const char* step, bool ended) {
        if (ended) std::fprintf(stderr, "%s %.0f ms\n", step, nowMs() - began);
        began = nowMs();
    };
    const auto read = kx::CanvasFolderProject::readProjectFolder(QString::fromLocal8Bit(folder));
    return read && !read->elements.empty() ? 0 : 8;
}

void writePlain(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void BM_RestoreRoad(benchmark::State& state) {
    const auto svg = benchDir() / "paths_200k.svg";
    const auto stored = benchDir() / "stored-200k";
    writeSvg(svg, kSvgPaths);
    std::filesystem::remove_all(stored);
    if (runProgram({self, "--make-stored", svg.string(), stored.string()}) != 0) {
        state.SkipWithError("the stored design could not be made");
        return;
    }
    const QString storedFile = QString::fromStdString((stored / ".tqproject").string());
    const QString plainFile = QString::fromStdString((benchDir() / "plain.tqproject").string());
    for (auto _ : state) {
        try {
            std::vector<double> reads;
            std::vector<double> plains;
            double idleWrites = 0;
            // One child at a time holds the design: the plain write's bytes are read only for it.
            const auto plainWrite = [&] {
                QFile in(storedFile);
                if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the stored project");
                const QByteArray bytes = in.readAll();
                QFile::remove(plainFile);
                const double start = nowMs();
                writePlain(plainFile, bytes);
                plains.push_back(nowMs() - start);
                if (QFileInfo(plainFile).size() != bytes.size())
                    throw std::runtime_error("the plain file is not whole");
                QFile::remove(plainFile);
            };
            const auto restore = [&] {
                auto figures = runForFigures({self, "--child", stored.string()}, "files");
                if (!figures.count("restore-read-ms") || !figures.count("idle-writes"))
                    throw std::runtime_error("the restore child failed");
                reads.push_back(figures["restore-read-ms"]);
                idleWrites = std::max(idleWrites, figures["idle-writes"]);
            };
            for (int round = 0; round < kRounds; ++round) {
                if (round % 2 == 0) {
                    restore();
                    plainWrite();
                } else {
                    plainWrite();
                    restore();
                }
            }
            const double readMs = median(reads);
            const double plainMs = median(plains);
            state.counters["restore-read-ms"] = readMs;
            state.counters["plain-write-ms"] = plainMs;
            state.counters["idle-writes"] = idleWrites;
            state.counters["rounds"] = kRounds;
            reportRatio("svg-200k-restore-read/plain-write", readMs / plainMs, "<= 12",
                        "restore read " + std::to_string(int(readMs)) + " ms, plain write " +
                            std::to_string(int(plainMs)) + " ms");
            reportRatio("svg-200k-restore-then-idle-writes", idleWrites, "<= 0",
                        "project files written in the 30 s after a restore, most of " +
                            std::to_string(kRounds) + " children");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        state.SetIterationTime(0.001);
    }
}
BENCHMARK(BM_RestoreRoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    self = std::filesystem::canonical("/proc/self/exe").string();
    // --child <stored project folder> <file folder> <results>
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return runChild(1, argv, argv[2], argv[3], argv[4]);
    }
    // --make-stored <svg> <project folder>
    if (argc >= 4 && std::strcmp(argv[1], "--make-stored") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return kxbench::storeImportedDesign(1, argv, argv[2], argv[3]);
    }
    // --read <project folder>
    if (argc >= 3 && std::strcmp(argv[1], "--read") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return readStored(1, argv, argv[2]);
    }
    if (!runsUnderXvfb(argc, argv)) return 1;
    return kxbench::runWithRatios(argc, argv);
}

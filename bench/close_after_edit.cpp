// kx-bench-deps: kx_app tq_image_handle Qt6::Test
// The window closed with an edit still to save, as the user closes it: the whole program in a fresh
// child process on the real window under Xvfb at 1280 x 800, the window closed as its close button
// closes it. Three lines, from kRounds children each:
// - close-after-200k-edit-max-ui-stall-ms: the 200,000-path SVG's design stored as the project
//   (364 MB) restored from the home page's creation tile, its group selected with a tap and moved one
//   step with an arrow key, the window closed at once; the longest the UI thread went without turning
//   its event loop (a 5 ms timer's largest gap) from the close until the event loop ended (the most
//   of any child);
// - close-after-200k-edit-exit/save-after-edit: that close's time until the process has ended, over
//   the time the page's save button takes after the same edit until the design is on disk (medians,
//   the two children taken in turns);
// - close-during-40mp-filter-max-ui-stall-ms: a 40 MP photo from the album, selected, its print
//   filter chosen on the picture row and the window closed at once; the same longest stall.
// A close counts only when the child ended with 0, its error log holds nothing, and the project it
// left, read back as the next start reads it, holds the edit: the group where the arrow moved it, the
// photo with its print filter and its picture.
#include <signal.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/app_road.h"
#include "bench/child_close.h"
#include "bench/large_drawings.h"
#include "bench/peer_programs.h"
#include "bench/stored_design.h"
#include "bench/ui_stall.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/editing/canvas_picture_edit_widget.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "foundation/startup/global_application.h"
#include "foundation/util/file_folders.h"
#include "project/element/kx_image_element.h"
#include "project/io/canvas_folder_project.h"
#include "project/product/kx_product.h"
#include "test_support/wait_until.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/l10n/tq_module.h"

namespace {

using namespace kxbench;

constexpr int kSvgPaths = 200000;
constexpr int kPhotoWidth = 7300;
constexpr int kPhotoHeight = 5480;
// The print filter's tile on the picture row, and the record's filter it sets.
constexpr int kPrintTile = 3;
constexpr int kPrintFilter = 4;
constexpr int kLongMs = 240000;
constexpr double kEndLimitMs = 120000;
constexpr int kRounds = 3;

std::string self;

using kxbench::monotonicMs;

kx::CanvasDelegate& canvas() {
    return kx::CreationMixin::tqProduct().canvasDelegate();
}

void clickWhereShown(kx::MyApp& window, QWidget* widget) {
    need(widget && widget->isVisible(), "nothing shown to click");
    const QPoint at = widget->mapTo(&window, widget->rect().center());
    QWidget* target = window.childAt(at);
    need(target != nullptr, "nothing under the click");
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
}

// The element tapped at its middle, as the user selects it.
void tapToSelect(kx::MyApp& window, kx::KXCreationPage* page, const kx::ElementPtr& element) {
    auto& elements = canvas().canvasElementManager();
    const QPointF middle = element->elementsBounds()->center();
    const QPoint view = canvas().canvasViewBox().toViewPoint(middle).toPoint();
    QWidget* target = window.childAt(page->canvasWidget()->mapTo(&window, view));
    need(target == page->canvasWidget(), "the canvas is covered");
    QTest::mouseClick(target, Qt::LeftButton, {}, view);
    need(kx::waitUntil([&] { return elements.selectedElementCount() == 1; }, kLongMs), "nothing selected");
}

// From the creation tile to the stored design on the canvas, the restore question confirmed.
void restoreStored(AppPages& pages) {
    const auto question = [&]() -> kx::IosNormalDialog* {
        auto* dialog = pages.topDialogPage<kx::IosNormalDialog>();
        return dialog && dialog->isVisible() &&
                       dialog->texts().message.value_or(QString()) == kx::TQModule::creationRestoreTip()
                   ? dialog
                   : nullptr;
    };
    click(pages.home()->creationTile());
    need(kx::waitUntil([&] { return question() != nullptr; }, kLongMs), "no restore question");
    pages.dialogs()->topRoute()->finishTransition();
    runFor(200);
    click(question()->confirmButton());
    need(kx::waitUntil([&] { return !canvas().canvasElementManager().elements().empty(); }, kLongMs),
         "the design was not restored");
    need(kx::waitUntil([&] { return !pages.dialogs()->hasOpenDialog(); }, kLongMs), "a dialog stayed");
    // What the restore leaves to the event loop (the first frames, the loading overlay's end).
    runFor(2000);
}

// The group selected and moved one step right; answers where it now starts.
double moveGroup(kx::MyApp& window, AppPages& pages) {
    kx::KXCreationPage* page = pages.page();
    need(page != nullptr, "no design page");
    const kx::ElementPtr group = canvas().canvasElementManager().elements().front();
    tapToSelect(window, page, group);
    runFor(1000);
    const double before = group->paintProperty()->left;
    QTest::keyClick(window.windowHandle(), Qt::Key_Right);
    need(kx::waitUntil([&] { return group->paintProperty()->left != before; }, kLongMs),
         "the arrow key did not move the group");
    need(canvas().isElementPropertyChanged || canvas().isElementListChanged, "the move left no mark");
    return group->paintProperty()->left;
}

// The photo selected and its print filter chosen on the picture row.
void choosePrintFilter(kx::MyApp& window, AppPages& pages) {
    kx::KXCreationPage* page = pages.page();
    need(page != nullptr, "no design page");
    const auto photo = [] {
        const auto& top = canvas().canvasElementManager().elements();
        return top.size() == 1 ? std::dynamic_pointer_cast<kx::KXImageElement>(top.front()) : nullptr;
    };
    // A photo this large is larger than the work area: the oversize question comes first, and the
    // user has it shown scaled down.
    const auto zoom = [&]() -> QPushButton* {
        auto* button =
            pages.dialogs()->hasOpenDialog()
                ? pages.dialogs()->topRoute()->findChild<QPushButton*>(QStringLiteral("zoomDisplay"))
                : nullptr;
        return button && button->isVisible() ? button : nullptr;
    };
    need(kx::waitUntil([&] { return photo() || zoom(); }, kLongMs), "no photo");
    if (zoom()) {
        pages.dialogs()->topRoute()->finishTransition();
        runFor(300);
        click(zoom());
    }
    need(kx::waitUntil([&] { return photo() && !photo()->image.isNull(); }, kLongMs), "no photo");
    need(kx::waitUntil([&] { return !pages.dialogs()->hasOpenDialog(); }, kLongMs), "a dialog stayed");
    runFor(1000);
    tapToSelect(window, page, photo());
    const auto printTile = [&]() -> kx::CanvasIconWidget* {
        for (auto* row : page->designLayout()->findChildren<kx::CanvasPictureEditWidget*>())
            if (row->isVisible() && row->tiles().size() > kPrintTile) return row->tiles().at(kPrintTile);
        return nullptr;
    };
    need(kx::waitUntil([&] { return printTile() != nullptr; }, kLongMs), "no picture row");
    runFor(1000);
    clickWhereShown(window, printTile());
    need(kx::waitUntil([&] { return photo()->elementBean()->imageFilter == kPrintFilter; }, kLongMs),
         "the print filter was not chosen");
}

// In the child: the road of `mode` ("close", "save" or "filter"), its figures in the results file.
// `input` is the stored project to restore, or the photo for the album.
int runChild(int argc, char** argv, const std::string& mode, const char* input, const char* folder,
             const char* resultsPath) {
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    const std::filesystem::path files(folder);
    if (mode != "filter")
        std::filesystem::copy(input, files / ".project", std::filesystem::copy_options::recursive);
    kx::setFileDirectoryForTesting(QString::fromLocal8Bit(folder));
    static BenchShellHost shellHost;
    if (mode == "filter") shellHost.picture = QString::fromLocal8Bit(input);
    std::ofstream results(resultsPath);
    UiStallWatch stalls;
    bool closed = false;
    // The window goes with the event loop; what the process tears down after is no window's.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] {
        if (!closed) return;
        results << "stall-ms " << stalls.maxGap() << '\n';
        results.flush();
    });
    startWindow(shellHost);
    int status = 0;
    QTimer::singleShot(0, &app, [&] {
        try {
            kx::MyApp* shown = shownWindow();
            need(shown && kx::waitUntil([&] { return shown->isVisible(); }, kLongMs), "no window");
            AppPages pages{*shown};
            if (mode == "filter") {
                click(pages.home()->albumTile());
                need(kx::waitUntil([&] { return pages.page() != nullptr; }, kLongMs), "no design page");
                choosePrintFilter(*shown, pages);
            } else {
                restoreStored(pages);
                results << "moved-left " << std::setprecision(17) << moveGroup(*shown, pages) << '\n';
            }
            if (mode == "save") {
                stalls.restart();
                const double clicked = monotonicMs();
                clickWhereShown(*shown, pages.page()->saveButton());
                need(kx::waitUntil(
                         [&] { return !canvas().isElementListChanged && !canvas().isElementPropertyChanged; },
                         kLongMs),
                     "the save did not end");
                results << "save-ms " << monotonicMs() - clicked << '\n';
                results << "save-stall-ms " << stalls.maxGap() << '\n';
                results.flush();
                std::_Exit(0);
            }
            results << "closed-at " << std::fixed << monotonicMs() << '\n';
            results.flush();
            stalls.restart();
            closed = true;
            shown->windowHandle()->close();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "close-after-edit: %s\n", e.what());
            status = 4;
            QCoreApplication::exit(status);
        }
    });
    const int loop = app.exec();
    return status != 0 ? status : loop;
}

// In a child of its own: the project the close left, read as the next start reads it. For the
// drawing, its group starts at `expected`; for the photo, it has its print filter and its picture.
int checkStored(int argc, char** argv, const char* folder, const std::string& mode, double expected) {
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    auto read = kx::CanvasFolderProject::readProjectFolder(QDir(folder).filePath(QStringLiteral(".project")));
    if (!read || read->elements.size() != 1) return 10;
    if (mode == "filter") {
        if (read->pictures.size() != 1 || read->pictures.front().second.isNull()) return 11;
        const auto* record = read->pictures.front().first->elementBean();
        return record && record->imageFilter == kPrintFilter ? 0 : 12;
    }
    kx::ElementList elements;
    kx::CanvasFolderProject::finishStoredProject(std::move(*read), elements, nullptr);
    const auto* group = dynamic_cast<kx::ElementGroupPainter*>(elements.front().get());
    if (!group || !group->paintProperty()) return 13;
    return std::abs(group->paintProperty()->left - expected) < 1e-6 ? 0 : 14;
}

std::map<std::string, double> readFigures(const std::filesystem::path& path) {
    std::map<std::string, double> figures;
    std::ifstream in(path);
    std::string name;
    double value = 0;
    while (in >> name >> value) figures[name] = value;
    return figures;
}

int runChildWithin(const std::vector<std::string>& argv, const std::filesystem::path& results) {
    return kxbench::runChildWithin(
        argv,
        [&]() -> std::optional<double> {
            const auto figures = readFigures(results);
            const auto closed = figures.find("closed-at");
            if (closed == figures.end()) return std::nullopt;
            return closed->second;
        },
        kEndLimitMs);
}

struct Reading {
    double endMs = 0;
    double stallMs = 0;
    double saveMs = 0;
};

// One child of `mode` on `input`; throws when the reading does not count.
Reading runRoad(const std::string& mode, const std::string& input) {
    const auto folder = benchDir() / ("close-after-edit-" + mode);
    const auto results = benchDir() / ("close-after-edit-" + mode + ".txt");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::remove(results);
    const int status =
        runChildWithin({self, "--child", mode, input, folder.string(), results.string()}, results);
    const double ended = monotonicMs();
    if (status != 0) throw std::runtime_error(mode + ": the child failed with " + std::to_string(status));
    const auto errors = folder / "log" / "error.log";
    if (std::filesystem::exists(errors) && std::filesystem::file_size(errors) > 0)
        throw std::runtime_error(mode + ": the child logged an error");
    auto figures = readFigures(results);
    Reading reading;
    if (mode == "save") {
        if (!figures.count("save-ms")) throw std::runtime_error("save: no figure");
        reading.saveMs = figures["save-ms"];
    } else {
        if (!figures.count("closed-at") || !figures.count("stall-ms"))
            throw std::runtime_error(mode + ": the window was never closed");
        reading.endMs = ended - figures["closed-at"];
        reading.stallMs = figures["stall-ms"];
        std::ostringstream exact;
        exact << std::setprecision(17) << figures["moved-left"];
        const int checked = runProgram({self, "--check", folder.string(), mode, exact.str()});
        if (checked != 0)
            throw std::runtime_error(mode + ": the stored project lacks the edit (" +
                                     std::to_string(checked) + ")");
    }
    std::filesystem::remove_all(folder);
    return reading;
}

void writePhoto(const std::filesystem::path& path) {
    // Detail everywhere, as a photo has: a filter has work on every pixel and PNG cannot shrink it away.
    QImage photo(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const int v = (x * 7 + y * 13 + ((x * y) >> 5)) & 0xff;
            line[x] = qRgb(v, (v + x / 29) & 0xff, (255 - v + y / 23) & 0xff);
        }
    }
    if (!photo.save(QString::fromStdString(path.string()), "PNG"))
        throw std::runtime_error("cannot write the photo");
}

void BM_CloseAfter200kEdit(benchmark::State& state) {
    const auto svg = benchDir() / "paths_200k.svg";
    const auto stored = benchDir() / "stored-200k-close";
    writeSvg(svg, kSvgPaths);
    std::filesystem::remove_all(stored);
    if (runProgram({self, "--make-stored", svg.string(), stored.string()}) != 0) {
        state.SkipWithError("the stored design could not be made");
        return;
    }
    for (auto _ : state) {
        try {
            std::vector<double> ends;
            std::vector<double> saves;
            double stall = 0;
            const auto close = [&] {
                const Reading reading = runRoad("close", stored.string());
                ends.push_back(reading.endMs);
                stall = std::max(stall, reading.stallMs);
            };
            const auto save = [&] { saves.push_back(runRoad("save", stored.string()).saveMs); };
            for (int round = 0; round < kRounds; ++round) {
                if (round % 2 == 0) {
                    close();
                    save();
                } else {
                    save();
                    close();
                }
            }
            const double endMs = median(ends);
            const double saveMs = median(saves);
            state.counters["close-to-end-ms"] = endMs;
            state.counters["save-ms"] = saveMs;
            state.counters["max-ui-stall-ms"] = stall;
            state.counters["rounds"] = kRounds;
            reportRatio("close-after-200k-edit-max-ui-stall-ms", stall, "<= 200",
                        "from the close until the event loop ended, most of " + std::to_string(kRounds) +
                            " children");
            reportRatio("close-after-200k-edit-exit/save-after-edit", endMs / saveMs, "<= 1.5",
                        "close to the process's end " + std::to_string(int(endMs)) + " ms, save button " +
                            std::to_string(int(saveMs)) + " ms");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        state.SetIterationTime(0.001);
    }
}
BENCHMARK(BM_CloseAfter200kEdit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CloseDuring40mpFilter(benchmark::State& state) {
    const auto photo = benchDir() / "photo_40mp.png";
    try {
        writePhoto(photo);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state) {
        try {
            double stall = 0;
            std::vector<double> ends;
            for (int round = 0; round < kRounds; ++round) {
                const Reading reading = runRoad("filter", photo.string());
                stall = std::max(stall, reading.stallMs);
                ends.push_back(reading.endMs);
            }
            state.counters["close-to-end-ms"] = median(ends);
            state.counters["max-ui-stall-ms"] = stall;
            state.counters["rounds"] = kRounds;
            reportRatio("close-during-40mp-filter-max-ui-stall-ms", stall, "<= 200",
                        "from the close until the event loop ended, most of " + std::to_string(kRounds) +
                            " children; close to the process's end " + std::to_string(int(median(ends))) +
                            " ms");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        state.SetIterationTime(0.001);
    }
}
BENCHMARK(BM_CloseDuring40mpFilter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    self = std::filesystem::canonical("/proc/self/exe").string();
    // --child <mode> <input> <file folder> <results>
    if (argc >= 6 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return runChild(1, argv, argv[2], argv[3], argv[4], argv[5]);
    }
    // --make-stored <svg> <project folder>
    if (argc >= 4 && std::strcmp(argv[1], "--make-stored") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return kxbench::storeImportedDesign(1, argv, argv[2], argv[3]);
    }
    // --check <file folder> <mode> <expected left>
    if (argc >= 5 && std::strcmp(argv[1], "--check") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return checkStored(1, argv, argv[2], argv[3], std::strtod(argv[4], nullptr));
    }
    if (!runsUnderXvfb(argc, argv)) return 1;
    return kxbench::runWithRatios(argc, argv);
}

// kx-bench-deps: kx_app kx_engraver_sim Qt6::Test
// The road from a large drawing to the engraver, walked through the real window under Xvfb at
// 1280 x 800 in a fresh child process, as a user walks it: the simulated engraver connected from the
// connect screen (a strict wire at the real link's rate, 1 ms a round trip), then the design page's
// album with an SVG of 200,000 small paths (about 12 MB), kept as the one group the import makes
// (the fill layer), and the first auto-save awaited. Then:
// - the frame preview from the page's preview button, until the engraver enters its frame preview;
// - 下一步, until the laser settings show;
// - 开始, until the engraver receives the first job line, and the longest the UI thread went without
//   turning its event loop (a 5 ms timer's largest gap) over that time.
// Before them, the same longest gap over the import itself: from the moment the design page hands
// the picked file to the worker (the page's own opening done) until the group shows.
// Then, before the frame preview, the group is selected with a tap and moved one step with an arrow
// key, and the frame preview of the moved design opened and closed again; before 开始, a power typed
// into the laser settings, whose job must then burn it. Each of their stall windows ends before the idle
// auto-save is due.
// The engraver's side is watched from a thread of its own, so a busy UI thread does not delay the
// moment it is seen. Beside them, the resident memory before 开始, at the first job line and 30 s
// later.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app/connect_device.h"
#include "app/engraver_port.h"
#include "bench/app_road.h"
#include "bench/large_drawings.h"
#include "bench/peer_programs.h"
#include "bench/ui_stall.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_listener.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/controls/canvas_number_input_widget.h"
#include "design/layers/engraveing_layer.h"
#include "design/layers/preview_layer.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "device/device_model.h"
#include "device/ui/find_device_info_tile.h"
#include "foundation/startup/global_application.h"
#include "foundation/util/file_folders.h"
#include "project/element/engrave_layer.h"
#include "project/io/project_worker.h"
#include "project/product/kx_product.h"
#include "test_support/wait_until.h"
#include "tools/engraver-sim/engraver_simulator.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/l10n/tq_module.h"

namespace {

using namespace kxbench;
using Clock = std::chrono::steady_clock;

constexpr int kSvgPaths = 200000;
// The child is given the count, so a smaller drawing can be walked by hand.
int pathCount = kSvgPaths;
// Generous: on a busy machine the import, the save and each step take a while; no speed check.
constexpr int kLongMs = 600000;
constexpr int kRssAfterMs = 30000;

std::string self;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The engraver's states as they change, each with the moment it was first seen, taken on a thread of
// its own every millisecond.
class EngraverWatch {
public:
    explicit EngraverWatch(const kx::sim::EngraverSimulator& sim) : sim_(sim) {
        thread_ = std::thread([this] {
            std::string last;
            while (!stop_) {
                std::string now = sim_.state();
                if (now != last) {
                    const Clock::time_point at = Clock::now();
                    std::lock_guard lock(mutex_);
                    seen_.push_back({at, now});
                    last = std::move(now);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~EngraverWatch() {
        stop_ = true;
        thread_.join();
    }

    // When the engraver first entered the state at or after `since`; none yet when it has not.
    std::optional<Clock::time_point> entered(const std::string& state, Clock::time_point since) const {
        std::lock_guard lock(mutex_);
        for (const auto& [at, name] : seen_)
            if (at >= since && name == state) return at;
        return std::nullopt;
    }

private:
    const kx::sim::EngraverSimulator& sim_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, std::string>> seen_;
};

struct JobRoad : AppPages {
    JobRoad(kx::MyApp& window, BenchShellHost& shellHost, kx::sim::EngraverSimulator& sim,
            std::ofstream& results)
        : AppPages{window}, shellHost(shellHost), sim(sim), watch(sim), results(results) {}

    BenchShellHost& shellHost;
    kx::sim::EngraverSimulator& sim;
    EngraverWatch watch;
    std::ofstream& results;
    UiStallWatch stalls;

    kx::CanvasDelegate& canvas() const { return kx::CreationMixin::tqProduct().canvasDelegate(); }

    void report(const std::string& name, double value) { results << name << ' ' << value << '\n'; }

    // A click at the middle of a widget, received by whatever the window shows there, as the
    // user's would be.
    void clickWhereShown(QWidget* widget) {
        need(widget && widget->isVisible() && widget->isEnabled(), "a button is not there to click");
        const QPoint inWindow = widget->mapTo(&window, widget->rect().center());
        QWidget* target = window.childAt(inWindow);
        need(target && (target == widget || widget->isAncestorOf(target)), "a button is covered");
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, inWindow));
    }

    Clock::time_point engraverEnters(const std::string& state, Clock::time_point since, const char* what) {
        std::optional<Clock::time_point> at;
        need(kx::waitUntil([&] { return (at = watch.entered(state, since)).has_value(); }, kLongMs), what);
        return *at;
    }

    // Set before the pick: the page's own opening ends where it hands the picked file to the worker.
    std::shared_ptr<std::atomic<bool>> importStarted;

    void watchImportStart() {
        auto started = importStarted = std::make_shared<std::atomic<bool>>(false);
        kx::ProjectWorker::gate() = [started](const char* work) {
            if (std::strcmp(work, "file") == 0) started->store(true);
        };
    }

    // Notes the canvas's first frame once the drawing is in its lists.
    struct FrameAfter : QObject {
        const qint64& arrivedAt;
        bool painted = false;
        explicit FrameAfter(const qint64& arrivedAt) : arrivedAt(arrivedAt) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && arrivedAt >= 0) painted = true;
            return false;
        }
    };

    // The longest stall from the import's start until the canvas first draws the group, all before
    // the idle auto-save starts.
    void reportImportStall(const qint64& arrivedAt, const qint64& idleAt) {
        need(kx::waitUntil([&] { return importStarted->load(); }, kLongMs), "the import did not start");
        stalls.restart();
        kx::ProjectWorker::gate() = nullptr;
        FrameAfter frame(arrivedAt);
        page()->canvasWidget()->installEventFilter(&frame);
        need(kx::waitUntil([&] { return idleAt >= 0 || frame.painted; }, kLongMs),
             "the drawing did not show");
        const qint64 stall = stalls.maxGap();
        page()->canvasWidget()->removeEventFilter(&frame);
        need(idleAt < 0, "the auto-save started before the drawing showed");
        report("svg-200k-import-max-ui-stall-ms", double(stall));
    }

    void openDrawing(const QString& file) {
        qint64 arrivedAt = -1;
        qint64 idleAt = -1;
        auto listener = std::make_shared<kx::CanvasListener>();
        listener->onCanvasElementListChanged = [&](const kx::ElementList&, const kx::ElementList& now,
                                                   const kx::ElementList&, kx::UndoType) {
            if (arrivedAt < 0 && !now.empty()) arrivedAt = stalls.now();
        };
        listener->onCanvasIdle = [&](kx::CanvasDelegate*, std::chrono::milliseconds) {
            if (arrivedAt >= 0 && idleAt < 0) idleAt = stalls.now();
        };
        canvas().addCanvasListener(listener);
        shellHost.picture = file;
        watchImportStart();
        click(home()->albumTile());
        need(kx::waitUntil([&] { return page() != nullptr; }), "no design page");
        reportImportStall(arrivedAt, idleAt);
        need(kx::waitUntil([&] { return arrivedAt >= 0; }, kLongMs), "the drawing did not arrive");
        const auto& top = canvas().canvasElementManager().elements();
        auto* group = top.size() == 1 ? dynamic_cast<kx::ElementGroupPainter*>(top.front().get()) : nullptr;
        need(group && int(group->children().size()) == pathCount, "the drawing arrived in part");
        need(kx::engraveLayerOf(group) == kx::EngraveLayer::fill, "the drawing is not in the fill layer");
        need(kx::waitUntil([&] { return idleAt >= 0; }, kLongMs), "no auto-save was due");
        need(kx::waitUntil(
                 [&] { return !canvas().isElementListChanged && !canvas().isElementPropertyChanged; },
                 kLongMs),
             "the auto-save did not end");
        need(QFile::exists(
                 QDir(kx::fileFolder(QStringLiteral(".project"))).filePath(QStringLiteral(".tqproject"))),
             "no project written");
        canvas().removeCanvasListener(listener);
        runFor(500);
    }

    // The highest laser power (S) a job file asks for.
    static int highestPower(const QString& jobFile) {
        QFile file(jobFile);
        need(file.open(QIODevice::ReadOnly), "no job file");
        static const QRegularExpression word(QStringLiteral("S(\\d+)"));
        int highest = 0;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            if (!line.startsWith('G')) continue;
            for (const QRegularExpressionMatch& m : word.globalMatch(QString::fromLatin1(line)))
                highest = std::max(highest, m.captured(1).toInt());
        }
        return highest;
    }

    // The group selected with a tap at its middle, as the user selects it.
    void selectGroup(kx::KXCreationPage* design) {
        auto& elements = canvas().canvasElementManager();
        if (elements.selectedElementCount() == 1) return;
        const QPointF middle = elements.elements().front()->elementsBounds()->center();
        const QPoint view = canvas().canvasViewBox().toViewPoint(middle).toPoint();
        QWidget* target = window.childAt(design->canvasWidget()->mapTo(&window, view));
        need(target == design->canvasWidget(), "the canvas is covered");
        QTest::mouseClick(target, Qt::LeftButton, {}, view);
        need(kx::waitUntil([&] { return elements.selectedElementCount() == 1; }, kLongMs),
             "the group is not selected");
        runFor(1000);
    }

    // One arrow-key move of the whole group, then the frame preview of the moved design: from its
    // button until the engraver traces the frame. The preview is closed again, so the road after it
    // finds the engraver idle and the design saved.
    void moveGroupThenPreview() {
        kx::KXCreationPage* design = page();
        selectGroup(design);
        const kx::ElementPtr group = canvas().canvasElementManager().elements().front();
        const double before = group->paintProperty()->left;
        stalls.restart();
        QTest::keyClick(window.windowHandle(), Qt::Key_Right);
        need(kx::waitUntil([&] { return group->paintProperty()->left != before; }, kLongMs),
             "the arrow key did not move the group");
        // The frames the move repaints; far from the idle auto-save, 10 s after the last one.
        runFor(1500);
        report("svg-200k-group-arrow-move-max-ui-stall-ms", double(stalls.maxGap()));

        stalls.restart();
        const Clock::time_point clicked = Clock::now();
        clickWhereShown(design->previewButton());
        const Clock::time_point framing =
            engraverEnters("Preview", clicked, "the engraver did not trace the moved frame");
        report("svg-200k-preview-max-ui-stall-ms", double(stalls.maxGap()));
        report("svg-200k-preview-after-group-move-ms", msBetween(clicked, framing));
        kx::PreviewLayer* preview = design->designLayout()->previewLayer();
        need(kx::waitUntil([&] { return preview->isVisible() && preview->exitButton()->isEnabled(); },
                           kLongMs),
             "no preview layer");
        runFor(500);
        const Clock::time_point closed = Clock::now();
        clickWhereShown(preview->exitButton());
        engraverEnters("Idle", closed, "the frame preview did not end");
        need(kx::waitUntil([&] { return !preview->isVisible(); }, kLongMs), "the preview stayed");
        runFor(1000);
    }

    // A power typed into the laser settings' field and confirmed with Enter, until the options are
    // on disk; answers the power.
    int changePower(kx::EngraveingLayer* layer) {
        kx::CanvasNumberInputWidget* field = nullptr;
        for (auto* shown : layer->body()->findChildren<kx::CanvasNumberInputWidget*>(kx::TQModule::power()))
            if (shown->isVisible()) field = shown;
        need(field != nullptr, "no power field");
        const int power = field->text() == QStringLiteral("37") ? 38 : 37;
        clickWhereShown(field->editor());
        QTest::keyClick(window.windowHandle(), Qt::Key_End);
        for (int i = 0; i < 6; ++i) QTest::keyClick(window.windowHandle(), Qt::Key_Backspace);
        for (const char c : std::to_string(power)) QTest::keyClick(window.windowHandle(), c);
        need(field->text() == QString::number(power), "the power was not typed");
        runFor(500);

        const std::filesystem::path stored = QDir(kx::fileFolder(QStringLiteral(".project")))
                                                 .filePath(QStringLiteral(".tqproject"))
                                                 .toStdString();
        const auto writtenBefore = std::filesystem::last_write_time(stored);
        auto& project = kx::CreationMixin::tqProduct().canvasProject();
        stalls.restart();
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        need(kx::waitUntil(
                 [&] {
                     return project.projectBean->getLaserOptions(QLatin1String(kx::kLayerFill))
                                .value_or(kx::LaserOptionsBean())
                                .printPower == power;
                 },
                 kLongMs),
             "the power did not reach the fill layer");
        need(
            kx::waitUntil([&] { return std::filesystem::last_write_time(stored) != writtenBefore; }, kLongMs),
            "the options were not saved");
        runFor(500);
        report("svg-200k-option-change-max-ui-stall-ms", double(stalls.maxGap()));
        return power;
    }

    void run(const QString& file) {
        connectFirstEngraver();
        openDrawing(file);
        moveGroupThenPreview();

        // The frame preview: from its button until the engraver traces the frame.
        kx::KXCreationPage* design = page();
        const Clock::time_point previewClicked = Clock::now();
        clickWhereShown(design->previewButton());
        const Clock::time_point framing =
            engraverEnters("Preview", previewClicked, "the engraver did not trace the frame");
        report("svg-200k-preview-frame-ms", msBetween(previewClicked, framing));
        kx::PreviewLayer* preview = design->designLayout()->previewLayer();
        need(kx::waitUntil([&] { return preview->isVisible() && preview->nextButton()->isEnabled(); },
                           kLongMs),
             "no preview layer");
        runFor(500);

        // 下一步: from the click until the laser settings show.
        const Clock::time_point nextClicked = Clock::now();
        clickWhereShown(preview->nextButton());
        kx::EngraveingLayer* layer = nullptr;
        need(kx::waitUntil(
                 [&] {
                     layer = topDialogPage<kx::EngraveingLayer>();
                     return layer && layer->isVisible();
                 },
                 kLongMs),
             "no laser settings");
        report("svg-200k-next-step-ms", msBetween(nextClicked, Clock::now()));
        dialogs()->topRoute()->finishTransition();
        engraverEnters("Idle", nextClicked, "the frame preview did not end");
        runFor(1000);
        const int power = changePower(layer);
        runFor(1000);

        // 开始, first press: until the engraver receives the first job line.
        const double rssBefore = residentMb();
        auto* start = layer->body()->findChild<QPushButton*>(QStringLiteral("engravePrimary"));
        stalls.restart();
        const Clock::time_point startClicked = Clock::now();
        clickWhereShown(start);
        const Clock::time_point firstLine =
            engraverEnters("Run", startClicked, "no job line reached the engraver");
        report("svg-200k-group-job-start-max-ui-stall-ms", double(stalls.maxGap()));
        report("svg-200k-group-job-start-first-byte-ms", msBetween(startClicked, firstLine));
        need(highestPower(layer->machine().jobFilePath()) == power * 10,
             "the job does not burn the new power");
        report("svg-200k-group-job-rss-mb-before-start", rssBefore);
        report("svg-200k-group-job-rss-mb-at-first-byte", residentMb());
        runFor(kRssAfterMs);
        report("svg-200k-group-job-rss-mb-30s-after", residentMb());
    }
};

int runChild(int argc, char** argv, const char* input, const char* folder, const char* resultsPath) {
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    kx::setFileDirectoryForTesting(QString::fromLocal8Bit(folder));
    // A real link's pace, both ways: a faster engraver would answer the frame command sooner.
    kx::sim::SimOptions wire;
    wire.strictWire = true;
    wire.bytesPerSecond = kx::sim::EngraverSimulator::kWireRate;
    wire.latencyMs = 1;
    wire.recordTraffic = false;
    kx::sim::EngraverSimulator sim(wire);
    std::string error;
    if (!sim.start(&error) || !kx::EngraverPort::use(QString::fromStdString(sim.portPath()))) {
        std::fprintf(stderr, "album-road-job: no engraver: %s\n", error.c_str());
        return 4;
    }
    static BenchShellHost shellHost;
    std::ofstream results(resultsPath);
    // The job still streams to the engraver when the road ends: nothing of it needs an orderly end.
    return walkRoad(
        shellHost, "album-road-job", results,
        [&](kx::MyApp& shown) { JobRoad(shown, shellHost, sim, results).run(QString::fromLocal8Bit(input)); },
        true);
}

void BM_Svg200kGroupAlbumToEngraver(benchmark::State& state) {
    const auto input = benchDir() / "paths_200k.svg";
    writeSvg(input, kSvgPaths);
    const std::map<std::string, std::string> targets{{"svg-200k-import-max-ui-stall-ms", "<= 200"},
                                                     {"svg-200k-preview-frame-ms", "<= 1500"},
                                                     {"svg-200k-next-step-ms", "<= 1500"},
                                                     {"svg-200k-group-job-start-max-ui-stall-ms", "<= 200"},
                                                     {"svg-200k-option-change-max-ui-stall-ms", "<= 200"},
                                                     {"svg-200k-group-arrow-move-max-ui-stall-ms", "<= 200"},
                                                     {"svg-200k-preview-after-group-move-ms", "<= 3000"},
                                                     {"svg-200k-preview-max-ui-stall-ms", "<= 200"}};
    for (auto _ : state) {
        const auto figures =
            runForFigures({self, "--child", std::to_string(kSvgPaths), input.string()}, "files");
        // Every step reached its end, or none counts.
        if (figures.size() != 12) {
            state.SkipWithError("the road through the program failed");
            return;
        }
        for (const auto& [name, value] : figures) {
            const auto target = targets.find(name);
            state.counters[name] = value;
            reportRatio(name, value, target != targets.end() ? target->second : "none");
        }
        state.SetIterationTime(0.001);
    }
}
BENCHMARK(BM_Svg200kGroupAlbumToEngraver)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    self = std::filesystem::canonical("/proc/self/exe").string();
    // --child <paths in the drawing> <input> <folder> <results>
    if (argc >= 6 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        pathCount = std::atoi(argv[2]);
        return runChild(1, argv, argv[3], argv[4], argv[5]);
    }
    if (!runsUnderXvfb(argc, argv)) return 1;
    return kxbench::runWithRatios(argc, argv);
}

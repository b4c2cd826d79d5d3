// kx-bench-deps: kx_app Qt6::Test
// The program's own processor time while the user does nothing, on the real window under Xvfb at
// 1280 x 800: the design page with a selection, after leaving the frame preview, and after the
// cable went during a job; and while the preview's glow rightly pulses. Each is the process's user
// and system time over 10 s of wall time, in percent of one core. The program runs in a child
// process of this bench and the engraver (build/bin/kx-engraver-sim) in a process of its own, so
// neither the bench nor the simulated wire is counted.
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "app/connect_device.h"
#include "app/engraver_port.h"
#include "bench/app_road.h"
#include "bench/engraver_process.h"
#include "bench/peer_programs.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/engrave/engrave_phase_machine.h"
#include "design/engrave/engrave_type.h"
#include "design/layers/engraveing_layer.h"
#include "design/layers/preview_layer.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "design/workspace/canvas_shadow_hint.h"
#include "device/device_model.h"
#include "device/tq_helper.h"
#include "device/ui/find_device_info_tile.h"
#include "foundation/startup/global_application.h"
#include "foundation/util/file_folders.h"
#include "project/product/kx_product.h"
#include "test_support/wait_until.h"
#include "ui_kit/dialog/dialog_buttons.h"

namespace {

using namespace kxbench;

constexpr int kMeasureMs = 10000;
constexpr int kSettleMs = 1000;
constexpr int kIdleSaveMs = 11000;

std::string self;

// Each thread's name and its user and system time in clock ticks, to tell where the time went.
std::map<std::string, long> threadTicks() {
    std::map<std::string, long> ticks;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) stime = std::stol(field);
        }
        ticks[line.substr(open + 1, close - open - 1) + "/" + task.path().filename().string()] =
            utime + stime;
    }
    return ticks;
}

// Percent of one core used by the whole process over kMeasureMs of wall time. With
// KX_BENCH_THREADS set, each thread's share goes to the standard error.
double measure(const char* name) {
    const auto threads0 = threadTicks();
    const double cpu0 = cpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    runFor(kMeasureMs);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double percent = 100.0 * (cpuSeconds() - cpu0) / wall;
    if (qEnvironmentVariableIsSet("KX_BENCH_THREADS")) {
        for (const auto& [thread, ticks] : threadTicks()) {
            const auto before = threads0.find(thread);
            const long used = ticks - (before == threads0.end() ? 0 : before->second);
            if (used > 0) std::fprintf(stderr, "%s: %s %ld ticks\n", name, thread.c_str(), used);
        }
    }
    return percent;
}

struct Road : AppPages {
    std::ofstream& results;

    void report(const char* name, double value) { results << name << ' ' << value << '\n'; }

    void openSelectedPicture() {
        click(home()->albumTile());
        need(kx::waitUntil([&] { return page() != nullptr; }), "no design page");
        auto& elements = kx::CreationMixin::tqProduct().canvasDelegate().canvasElementManager();
        need(kx::waitUntil([&] { return elements.elements().size() == 1u; }, 10000),
             "the picture is missing");
        runFor(300);
        const QPointF scene = elements.elements().front()->elementsBounds()->center();
        const QPoint view =
            kx::CreationMixin::tqProduct().canvasDelegate().canvasViewBox().toViewPoint(scene).toPoint();
        QTest::mouseClick(page()->canvasWidget(), Qt::LeftButton, {}, view);
        need(kx::waitUntil([&] { return elements.selectedElementCount() == 1; }), "nothing selected");
    }

    kx::PreviewLayer* openPreview() {
        click(page()->previewButton());
        kx::PreviewLayer* preview = page()->designLayout()->previewLayer();
        need(kx::waitUntil([&] { return preview->isVisible(); }), "no preview panel");
        need(kx::waitUntil(
                 [] { return kx::TqHelper::deviceState == kx::DeviceState::DEVICE_STATE_ENGRAVE_PREVIEW; },
                 8000),
             "the engraver does not report its preview");
        return preview;
    }

    void run(EngraverProcess& sim) {
        connectFirstEngraver();
        openSelectedPicture();
        runFor(kSettleMs);
        report("idle-cpu-percent-selection", measure("idle-cpu-percent-selection"));

        kx::PreviewLayer* preview = openPreview();
        runFor(kSettleMs);
        need(page()->shadowHint()->isAnimating() ||
                 kx::TqHelper::deviceState != kx::DeviceState::DEVICE_STATE_IDLE,
             "no glow");
        report("glow-cpu-percent", measure("glow-cpu-percent"));

        click(preview->exitButton());
        need(kx::waitUntil([&] { return !preview->isVisible(); }), "the preview stays");
        runFor(kSettleMs);
        report("idle-cpu-percent-after-preview", measure("idle-cpu-percent-after-preview"));

        preview = openPreview();
        runFor(300);
        need(preview->nextButton()->isEnabled(), "next is disabled");
        click(preview->nextButton());
        need(kx::waitUntil([&] { return topDialogPage<kx::EngraveingLayer>() != nullptr; }),
             "no engraving layer");
        dialogs()->topRoute()->finishTransition();
        runFor(500);
        auto* layer = topDialogPage<kx::EngraveingLayer>();
        click(layer->body()->findChild<QPushButton*>(QStringLiteral("engravePrimary")));
        need(kx::waitUntil([&] { return layer->machine().engraveType() == kx::EngraveType::engraving; },
                           30000),
             "the job does not stream");
        runFor(1000);
        sim.kill();
        need(kx::waitUntil([&] { return layer->machine().engraveType() == kx::EngraveType::transferError; },
                           10000),
             "the lost link is not noticed");
        // The job changed the design: the canvas's idle save, due 10 s after its last change, runs
        // once. That is work for a change, not idling.
        runFor(kIdleSaveMs);
        report("idle-cpu-percent-after-unplug", measure("idle-cpu-percent-after-unplug"));
    }
};

int runChild(int argc, char** argv, const char* folder, const char* resultsPath) {
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    kx::setFileDirectoryForTesting(QString::fromLocal8Bit(folder));
    const std::string sim = (std::filesystem::path(self).parent_path() / "kx-engraver-sim").string();
    EngraverProcess engraver;
    // A slow wire, so that a small job still streams when the cable goes.
    if (!engraver.start(sim, {"--strict-wire", "--latency-ms", "50", "--bytes-per-second", "400"})) {
        std::fprintf(stderr, "cannot start %s\n", sim.c_str());
        return 3;
    }
    kx::EngraverPort::use(engraver.port);
    static BenchShellHost shellHost;
    QImage picture(240, 160, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    for (int y = 40; y < 120; ++y)
        for (int x = 60; x < 180; ++x) picture.setPixel(x, y, qRgb(20, 20, 20));
    shellHost.picture = QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("picture.png"));
    picture.save(shellHost.picture);
    std::ofstream results(resultsPath);
    return walkRoad(shellHost, "design-page-cpu", results, [&](kx::MyApp& shown) {
        Road{{shown}, results}.run(engraver);
    });
}

void BM_DesignPageCpu(benchmark::State& state) {
    std::map<std::string, double> figures;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        figures = kxbench::runForFigures({self, "--child"}, "files");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (figures.empty()) {
            state.SkipWithError("the road through the program failed");
            return;
        }
    }
    for (const auto& [name, value] : figures) {
        state.counters[name] = value;
        kxbench::reportRatio(name.rfind("glow", 0) == 0 ? "glow-cpu-percent" : name, value,
                             name.rfind("glow", 0) == 0 ? "<= 20" : "<= 2");
    }
}
BENCHMARK(BM_DesignPageCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    self = std::filesystem::canonical("/proc/self/exe").string();
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return runChild(1, argv, argv[2], argv[3]);
    }
    // The figures are those of a real X server's window, at a fixed size: a private Xvfb.
    if (!runsUnderXvfb(argc, argv)) return 1;
    return kxbench::runWithRatios(argc, argv);
}

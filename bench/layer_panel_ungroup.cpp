// kx-bench-deps: kx_app Qt6::Test
// How long the window stops answering when a large drawing is ungrouped with the layer panel open,
// on the real window under Xvfb at 1280 x 800, in a fresh child process: an SVG of 20,000 paths
// comes in through the album, the basics bar opens 图层, and 解组 in the property panel makes the
// one group 20,000 elements. The figure is the longest gap of a 5 ms UI-thread timer from the click
// until the panel lists the elements and has drawn the thumbnails of the rows in view, and a
// second beyond. The drawing and the panel are checked before the figure counts.
#include <QApplication>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "bench/app_road.h"
#include "bench/large_drawings.h"
#include "bench/peer_programs.h"
#include "bench/ui_stall.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/content/canvas_design_layer_widget.h"
#include "design/content/content_views.h"
#include "design/content/layer_pages.h"
#include "design/content/layer_thumbnails.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "design/workspace/canvas_trigger_widgets.h"
#include "foundation/startup/global_application.h"
#include "foundation/util/file_folders.h"
#include "project/product/kx_product.h"
#include "test_support/wait_until.h"
#include "ui_kit/l10n/tq_module.h"

namespace {

using namespace kxbench;

constexpr int kSvgPaths = 20000;
constexpr int kArrivalMs = 240000;
constexpr int kSettleMs = 600000;

std::string self;

struct UngroupRoad : AppPages {
    UngroupRoad(kx::MyApp& window, BenchShellHost& shellHost, std::ofstream& results)
        : AppPages{window}, shellHost(shellHost), results(results) {}

    BenchShellHost& shellHost;
    std::ofstream& results;

    kx::CanvasElementManager& elements() const {
        return kx::CreationMixin::tqProduct().canvasDelegate().canvasElementManager();
    }

    kx::CanvasIconWidget* shownButton(QWidget* area, const QString& tip) const {
        for (auto* button : area->findChildren<kx::CanvasIconWidget*>())
            if (button->toolTip() == tip && button->isVisible()) return button;
        return nullptr;
    }

    // A press and release where the widget shows in the window, as a user's click comes.
    void clickWhereShown(QWidget* widget) const {
        need(widget != nullptr, "nothing to click");
        const QPoint at = widget->mapTo(&window, widget->rect().center());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    }

    kx::NormalLayerPage* layerPage() const {
        auto* panel = page()->designLayout()->findChild<kx::CanvasDesignLayerWidget*>();
        return panel && panel->isVisible() ? panel->normalPage() : nullptr;
    }

    void run(const QString& file) {
        shellHost.picture = file;
        click(home()->albumTile());
        need(kx::waitUntil([&] { return page() != nullptr; }), "no design page");
        need(kx::waitUntil(
                 [&] {
                     const auto& top = elements().elements();
                     auto* group = top.size() == 1 ? dynamic_cast<kx::ElementGroupPainter*>(top.front().get())
                                                   : nullptr;
                     return group && int(group->children().size()) == kSvgPaths;
                 },
                 kArrivalMs),
             "the drawing did not arrive whole");
        auto* trigger = page()->designLayout()->basicsBar()->findChild<kx::CanvasLayerTriggerWidget*>();
        need(trigger != nullptr, "no layer button");
        clickWhereShown(trigger->button());
        need(kx::waitUntil([&] { return layerPage() && layerPage()->rows().size() == 1; }, kSettleMs),
             "the layer panel did not list the drawing");
        // The drawing chosen in its row, as a user ticks it: a press and release where it shows.
        if (!elements().isSelectedElement()) {
            clickWhereShown(layerPage()->rows().front()->checkButton());
        }
        need(kx::waitUntil([&] { return elements().isSelectedElement(); }), "the drawing was not chosen");
        QWidget* rows = page()->designLayout()->propertyLayout();
        need(kx::waitUntil([&] { return shownButton(rows, kx::TQModule::ungroup()) != nullptr; }, kSettleMs),
             "no ungroup button");
        runFor(500);

        UiStallWatch stalls;
        clickWhereShown(shownButton(rows, kx::TQModule::ungroup()));
        need(kx::waitUntil(
                 [&] {
                     kx::NormalLayerPage* panel = layerPage();
                     return elements().elements().size() == size_t(kSvgPaths) && panel &&
                            panel->rows().size() > 1 && panel->thumbnails().isIdle();
                 },
                 kSettleMs),
             "the panel did not list the elements");
        runFor(1000);
        const qint64 stall = stalls.maxGap();
        // Every row in view shows its element's thumbnail.
        kx::NormalLayerPage* panel = layerPage();
        need(panel && panel->thumbnails().isIdle(), "thumbnails still drawing");
        for (kx::NormalLayerElementItem* row : panel->rows())
            need(row->thumbnail() && !row->thumbnail()->pixmap().isNull(), "a row without its thumbnail");
        results << "svg-20k-ungroup-with-layer-panel-max-ui-stall-ms " << stall << '\n';
    }
};

int runChild(int argc, char** argv, const char* input, const char* folder, const char* resultsPath) {
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    kx::setFileDirectoryForTesting(QString::fromLocal8Bit(folder));
    static BenchShellHost shellHost;
    std::ofstream results(resultsPath);
    return walkRoad(shellHost, "layer-panel-ungroup", results, [&](kx::MyApp& shown) {
        UngroupRoad(shown, shellHost, results).run(QString::fromLocal8Bit(input));
    });
}

void BM_Svg20kUngroupWithLayerPanel(benchmark::State& state) {
    const auto input = benchDir() / "paths_20k.svg";
    writeSvg(input, kSvgPaths);
    for (auto _ : state) {
        const auto figures = runForFigures({self, "--child", input.string()}, "files-layer-panel");
        if (figures.empty()) {
            state.SkipWithError("the road through the program failed");
            return;
        }
        for (const auto& [name, value] : figures) {
            state.counters[name] = value;
            reportRatio(name, value, "<= 500");
        }
        state.SetIterationTime(0.001);
    }
}
BENCHMARK(BM_Svg20kUngroupWithLayerPanel)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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

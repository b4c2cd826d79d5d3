// kx-bench-deps: kx_project
// Saving and opening a folder project of 1,000 elements (shapes and texts, no pictures) next to a
// plain JSON write and read of the same records through the same kind of file: the difference is
// what the project layer adds (elements to records and back, the preview picture, the paths rebuilt
// on opening). Both sides write fresh files in this run's private folder. Then the same project
// auto-saved as the design page does it: how long the UI thread is held at most, and the whole save.
// Last, an SVG of 200,000 paths imported as the one group the import makes and saved: a save after
// one of its paths moved, from its start until the project file is stored, the preview included,
// against a plain write of the same bytes into a fresh file. Then the same drawing saved after the
// whole group moved by an arrow key's step, every record printed afresh, against the save after one
// path moved and against the plain write.
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QTimer>
#include <chrono>
#include <nlohmann/json.hpp>

#include "bench/large_drawings.h"
#include "bench/peer_programs.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_select_component.h"
#include "foundation/startup/global_application.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/file_folders.h"
#include "project/bean/bean_json.h"
#include "project/element/kx_element_mixin.h"
#include "project/element/kx_path_element.h"
#include "project/io/canvas_folder_project.h"

namespace {

constexpr int kElements = 1000;
constexpr int kTextEvery = 5;  // one element in five is a text

QString folder(const char* name) {
    return QString::fromStdString((kxbench::benchDir() / name).string());
}

kx::ElementList makeElements() {
    const qint64 shapes[] = {kx::ElementKind::rectangle, kx::ElementKind::oval, kx::ElementKind::polygon,
                             kx::ElementKind::pentagram, kx::ElementKind::heart};
    kx::ElementList list;
    for (int i = 0; i < kElements; ++i) {
        kx::ElementList made;
        if (i % kTextEvery == 0) {
            kx::KXCanvasProject::createElementPainter(
                made, {.text = QStringLiteral("Label %1").arg(i), .mtype = kx::ElementKind::text})
                .waitForFinished();
        } else {
            made.push_back(kx::KXCanvasProject::createShapeElementPainter(shapes[i % 5]));
        }
        if (made.size() != 1) throw std::runtime_error("an element could not be made");
        const double side = kx::UnitNumEx::toDpFromMm(8);
        made[0]->updateBoundsTo(QRectF(i % 40 * side * 1.25, i / 40 * side * 1.25, side, side));
        list.push_back(made[0]);
    }
    return list;
}

struct Fixture {
    kx::CanvasDelegate delegate;
    QList<kx::ElementBean> records;

    Fixture() {
        delegate.canvasElementManager().resetElementList(makeElements());
        for (const auto& element : delegate.canvasElementManager().elements()) {
            const auto* path = dynamic_cast<const kx::KXElementMixin*>(element.get());
            if (!path || !path->elementBean()) throw std::runtime_error("an element has no record");
            records.append(*path->elementBean());
        }
    }
};

// Made by main after the application object and gone before it.
Fixture* current = nullptr;

Fixture& fixture() {
    return *current;
}

QByteArray plainJson(const QList<kx::ElementBean>& records) {
    kx::Json array = kx::Json::array();
    for (const kx::ElementBean& record : records) array.push_back(record.toJson());
    const std::string text = array.dump(2);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void writeSaved(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

size_t countRecords(const QString& projectFolder) {
    const auto bean = kx::ProjectBean::fromJson(kx::BeanJson::parse(
        readAll(QDir(projectFolder).filePath(QString::fromLatin1(kx::CanvasFolderProject::kProjectFile))),
        "bench"));
    return bean.data ? size_t(kx::BeanJson::listFromJsonText<kx::ElementBean>(*bean.data).size()) : 0;
}

void perElement(benchmark::State& state, const kxbench::Medians& m) {
    state.counters["ours_us_per_element"] = m.ours * 1e6 / kElements;
    state.counters["peer_us_per_element"] = m.peer * 1e6 / kElements;
}

void BM_SaveVsPlainJson(benchmark::State& state) {
    Fixture& f = fixture();
    const QString ours = folder("save_ours");
    const QString peerFile = folder("save_peer.json");
    kx::CanvasFolderProject project;
    project.projectPath = ours;
    kxbench::Side oursSide{[&] {
                               if (!project.saveProject(f.delegate))
                                   throw std::runtime_error("the save failed");
                           },
                           [&] {
                               if (countRecords(ours) != size_t(kElements))
                                   throw std::runtime_error("the saved project lacks records");
                           },
                           [&] {
                               QDir(ours).removeRecursively();
                               project.projectBean.reset();
                           }};
    kxbench::Side peer{
        [&] { writeSaved(peerFile, plainJson(f.records)); },
        [&] {
            if (nlohmann::json::parse(readAll(peerFile).toStdString()).size() != size_t(kElements))
                throw std::runtime_error("the plain file lacks records");
        },
        [&] { QFile::remove(peerFile); }};
    const auto m = kxbench::compare(state, 7, oursSide, peer);
    if (m.ours > 0) {
        perElement(state, m);
        kxbench::reportRatio(
            "project-save-1000-plain-json/ours", m.peer / m.ours, "none",
            "ours " + std::to_string(m.ours * 1e6 / kElements) + " us an element, with the preview");
    }
}

void BM_OpenVsPlainJson(benchmark::State& state) {
    Fixture& f = fixture();
    const QString ours = folder("open_ours");
    const QString peerFile = folder("open_peer.json");
    {
        kx::CanvasFolderProject writer;
        writer.projectPath = ours;
        if (!writer.saveProject(f.delegate)) {
            state.SkipWithError("the project to open could not be saved");
            return;
        }
        writeSaved(peerFile, plainJson(f.records));
    }
    kx::ElementList opened;
    nlohmann::json parsed;
    kxbench::Side oursSide{[&] {
                               kx::CanvasFolderProject reader;
                               reader.projectPath = ours;
                               if (!reader.parseProject(opened, nullptr))
                                   throw std::runtime_error("nothing opened");
                           },
                           [&] {
                               if (opened.size() != size_t(kElements))
                                   throw std::runtime_error("the opened project lacks elements");
                           },
                           [&] { opened.clear(); }};
    kxbench::Side peer{[&] {
                           const QByteArray bytes = readAll(peerFile);
                           parsed = nlohmann::json::parse(bytes.begin(), bytes.end());
                       },
                       [&] {
                           if (parsed.size() != size_t(kElements))
                               throw std::runtime_error("the plain file lacks records");
                       },
                       [&] { parsed = nullptr; }};
    const auto m = kxbench::compare(state, 7, oursSide, peer);
    if (m.ours > 0) {
        perElement(state, m);
        kxbench::reportRatio("project-open-1000-plain-json/ours", m.peer / m.ours, "none",
                             "ours " + std::to_string(m.ours * 1e6 / kElements) + " us an element");
    }
}

// One auto-save as the design page runs it when the canvas is idle, timed from the UI thread: a
// 1 ms timer there notes the longest gap between its ticks (the call that starts the save counts
// as a gap too), and the whole save runs from that call until its result is back on the UI thread.
struct AutoSaveTimes {
    double longestStallMs = 0;
    double wholeMs = 0;
};

AutoSaveTimes timeAutoSave(kx::CanvasFolderProject& project, kx::CanvasDelegate& delegate) {
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    QEventLoop loop;
    QFutureWatcher<std::optional<kx::ProjectBean>> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    tick.start();
    clock.start();
    const auto saving = project.saveProjectAsync(delegate);
    watcher.setFuture(saving);
    if (!saving.isFinished()) loop.exec();
    const qint64 end = clock.nsecsElapsed();
    tick.stop();
    longest = std::max(longest, end - lastTick);
    if (!saving.result()) throw std::runtime_error("the auto-save failed");
    return {double(longest) / 1e6, double(end) / 1e6};
}

void BM_AutoSaveStall(benchmark::State& state) {
    Fixture& f = fixture();
    const QString ours = folder("autosave");
    kx::CanvasFolderProject project;
    project.projectPath = ours;
    constexpr int kRounds = 9;
    std::vector<double> stalls;
    std::vector<double> wholes;
    for (auto _ : state) {
        try {
            // The first round warms the caches up and is not counted.
            for (int round = 0; round <= kRounds; ++round) {
                QDir(ours).removeRecursively();
                project.projectBean.reset();
                const AutoSaveTimes times = timeAutoSave(project, f.delegate);
                if (countRecords(ours) != size_t(kElements))
                    throw std::runtime_error("the saved project lacks records");
                if (round == 0) continue;
                stalls.push_back(times.longestStallMs);
                wholes.push_back(times.wholeMs);
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        state.SetIterationTime(kxbench::median(wholes) / 1e3);
    }
    state.counters["longest_stall_ms"] = kxbench::median(stalls);
    state.counters["whole_ms"] = kxbench::median(wholes);
    state.counters["rounds"] = kRounds;
    kxbench::reportRatio("autosave-ui-stall-ms", kxbench::median(stalls), "<= 16");
    kxbench::reportRatio("autosave-whole-ms", kxbench::median(wholes), "<= 150");
}

// Runs the event loop until the future is done.
template <class T>
void await(const QFuture<T>& future) {
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
}

// A save through the asynchronous saver, as the auto-save makes it, run to its end.
std::optional<kx::ProjectBean> savedAsync(kx::CanvasFolderProject& project, kx::CanvasDelegate& delegate) {
    const auto saving = project.saveProjectAsync(delegate, false);
    await(saving);
    return saving.result();
}

// An SVG of this many paths, imported onto the canvas as the album brings it: one group of all its
// paths, or none.
const kx::ElementGroupPainter* importedPaths(kx::CanvasDelegate& delegate, const std::filesystem::path& svg,
                                             int paths) {
    kxbench::writeSvg(svg, paths);
    await(kx::KXCanvasProject::addElementListToCanvas(nullptr, delegate,
                                                      {QString::fromStdString(svg.string())}));
    const kx::ElementList& elements = delegate.canvasElementManager().elements();
    const auto* group =
        elements.size() == 1 ? dynamic_cast<const kx::ElementGroupPainter*>(elements.front().get()) : nullptr;
    return group && group->children().size() == size_t(paths) ? group : nullptr;
}

void BM_Svg200kSaveAfterEdit(benchmark::State& state) {
    constexpr int kPaths = 200000;
    const auto svg = kxbench::benchDir() / "paths_200k.svg";
    kx::CanvasDelegate delegate;
    const kx::ElementGroupPainter* group = importedPaths(delegate, svg, kPaths);
    if (!group) {
        state.SkipWithError("the SVG did not arrive as one group of all its paths");
        return;
    }
    kx::CanvasElementManager& manager = delegate.canvasElementManager();
    const kx::ElementPtr moved = group->children()[kPaths / 2];
    const QString ours = folder("save_200k");
    const QString projectFile = ours + QStringLiteral("/.tqproject");
    const QString peerFile = folder("save_200k_peer.json");
    kx::CanvasFolderProject project;
    project.projectPath = ours;
    // Stored once, as the auto-save after the import leaves it.
    if (!project.saveProject(delegate)) {
        state.SkipWithError("the first save failed");
        return;
    }
    int step = 0;
    const auto edit = [&] {
        manager.canvasElementControlManager().translateElement(moved, ++step % 2 ? 1 : -1, 0);
    };
    std::optional<kx::ProjectBean> saved;
    kx::CanvasFolderProject::FileStamp before;
    const auto save = [&] { saved = savedAsync(project, delegate); };
    // The peer writes what a save wrote.
    edit();
    save();
    const QByteArray bytes = readAll(projectFile);
    // A path moved by a millimetre and back changes a few digits of the file at most.
    kxbench::Side oursSide{save,
                           [&] {
                               if (!saved) throw std::runtime_error("the save failed");
                               if (kx::CanvasFolderProject::FileStamp::of(projectFile) == before)
                                   throw std::runtime_error("the save wrote nothing");
                               if (std::abs(QFileInfo(projectFile).size() - bytes.size()) > 64)
                                   throw std::runtime_error("the saved file lacks records");
                           },
                           [&] {
                               edit();
                               before = kx::CanvasFolderProject::FileStamp::of(projectFile);
                           }};
    kxbench::Side peer{[&] { writeSaved(peerFile, bytes); },
                       [&] {
                           if (QFileInfo(peerFile).size() != bytes.size())
                               throw std::runtime_error("the plain file is not whole");
                       },
                       [&] { QFile::remove(peerFile); }};
    const auto m = kxbench::compare(state, 3, oursSide, peer);
    if (m.peer > 0) {
        kxbench::reportRatio("svg-200k-save-after-edit/plain-write", m.ours / m.peer, "<= 10",
                             "ours " + std::to_string(m.ours * 1e3) + " ms, plain " +
                                 std::to_string(m.peer * 1e3) + " ms, " + std::to_string(bytes.size() >> 20) +
                                 " MB");
    }
}

// Runs the sides `rounds` times, each round starting one side later than the one before, and gives
// each side's median in seconds; every output is checked before its time counts.
std::vector<double> alternateSides(int rounds, const std::vector<kxbench::Side>& sides) {
    std::vector<std::vector<double>> times(sides.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::size_t i = (std::size_t(round) + k) % sides.size();
            sides[i].prepare();
            const auto start = std::chrono::steady_clock::now();
            sides[i].run();
            const auto end = std::chrono::steady_clock::now();
            sides[i].check();
            times[i].push_back(std::chrono::duration<double>(end - start).count());
        }
    }
    std::vector<double> medians;
    for (const auto& side : times) medians.push_back(kxbench::median(side));
    return medians;
}

void BM_Svg200kSaveAfterGroupMove(benchmark::State& state) {
    constexpr int kPaths = 200000;
    const auto svg = kxbench::benchDir() / "paths_200k.svg";
    kx::CanvasDelegate delegate;
    const kx::ElementGroupPainter* group = importedPaths(delegate, svg, kPaths);
    if (!group) {
        state.SkipWithError("the SVG did not arrive as one group of all its paths");
        return;
    }
    kx::CanvasElementManager& manager = delegate.canvasElementManager();
    const kx::ElementPtr first = group->children().front();
    const kx::ElementPtr moved = group->children()[kPaths / 2];
    const QString ours = folder("save_200k_group");
    const QString projectFile = ours + QStringLiteral("/.tqproject");
    const QString peerFile = folder("save_200k_group_peer.json");
    kx::CanvasFolderProject project;
    project.projectPath = ours;
    if (!project.saveProject(delegate)) {
        state.SkipWithError("the first save failed");
        return;
    }
    // As the arrow key moves a selection: the selection as a whole, by a millimetre.
    const double step = kx::UnitNumEx::toDpFromMm(1);
    int groupSteps = 0;
    const auto moveGroup = [&] {
        manager.selectAllElement();
        if (!manager.isSelectedElement()) throw std::runtime_error("the group could not be selected");
        const kx::ElementPtr selection = manager.elementSelectComponent();
        manager.canvasElementControlManager().translateElement(selection, ++groupSteps % 2 ? step : -step, 0);
    };
    int pathSteps = 0;
    const auto movePath = [&] {
        manager.canvasElementControlManager().translateElement(moved, ++pathSteps % 2 ? 1 : -1, 0);
    };
    std::optional<kx::ProjectBean> saved;
    kx::CanvasFolderProject::FileStamp before;
    const auto save = [&] { saved = savedAsync(project, delegate); };
    const auto firstRecordLeft = [&] {
        const auto* path = dynamic_cast<const kx::KXElementMixin*>(first.get());
        if (!path || !path->elementBean() || !path->elementBean()->left)
            throw std::runtime_error("a path has no record");
        return *path->elementBean()->left;
    };
    // The peer writes what a save wrote.
    moveGroup();
    save();
    const QByteArray bytes = readAll(projectFile);
    const auto savedWhole = [&] {
        if (!saved) throw std::runtime_error("the save failed");
        if (kx::CanvasFolderProject::FileStamp::of(projectFile) == before)
            throw std::runtime_error("the save wrote nothing");
        // Moving by a millimetre changes the digits of the numbers, not how many records there are.
        if (std::abs(QFileInfo(projectFile).size() - bytes.size()) > bytes.size() / 100)
            throw std::runtime_error("the saved file lacks records");
    };
    double leftBefore = 0;
    kxbench::Side groupSide{
        save,
        [&] {
            savedWhole();
            // The group's first path, the first record, went along with the rest.
            // Read from the file: the project does not hold the records' text.
            QFile file(projectFile);
            if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("the saved file cannot be read");
            const QByteArray head = file.read(16384);
            const QByteArray keyText = QByteArrayLiteral("\\\"left\\\": ");
            const qsizetype key = head.indexOf(keyText);
            const qsizetype end = key < 0 ? -1 : head.indexOf(',', key);
            const double left =
                end < 0 ? 0 : head.sliced(key + keyText.size(), end - key - keyText.size()).toDouble();
            if (firstRecordLeft() == leftBefore || left != firstRecordLeft())
                throw std::runtime_error("the group's move was not saved");
        },
        [&] {
            leftBefore = firstRecordLeft();
            moveGroup();
            before = kx::CanvasFolderProject::FileStamp::of(projectFile);
        }};
    kxbench::Side pathSide{save, savedWhole, [&] {
                               movePath();
                               before = kx::CanvasFolderProject::FileStamp::of(projectFile);
                           }};
    kxbench::Side plain{[&] { writeSaved(peerFile, bytes); },
                        [&] {
                            if (QFileInfo(peerFile).size() != bytes.size())
                                throw std::runtime_error("the plain file is not whole");
                        },
                        [&] { QFile::remove(peerFile); }};
    std::vector<double> m;
    for (auto _ : state) {
        try {
            m = alternateSides(3, {groupSide, pathSide, plain});
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        state.SetIterationTime(m[0]);
    }
    if (m.size() == 3 && m[1] > 0 && m[2] > 0) {
        const std::string times = "group " + std::to_string(m[0] * 1e3) + " ms, one path " +
                                  std::to_string(m[1] * 1e3) + " ms, plain " + std::to_string(m[2] * 1e3) +
                                  " ms, " + std::to_string(bytes.size() >> 20) + " MB";
        kxbench::reportRatio("svg-200k-save-after-group-move/save-after-edit", m[0] / m[1], "<= 1.5", times);
        kxbench::reportRatio("svg-200k-save-after-group-move/plain-write", m[0] / m[2], "none", times);
    }
}

BENCHMARK(BM_SaveVsPlainJson)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenVsPlainJson)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoSaveStall)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Svg200kSaveAfterEdit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Svg200kSaveAfterGroupMove)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    kx::GlobalApplication app(argc, argv);
    // The project layer logs into the file folder; keep that inside this run's private folder.
    kx::setFileDirectoryForTesting(folder("files"));
    Fixture f;
    current = &f;
    return kxbench::runWithRatios(argc, argv);
}

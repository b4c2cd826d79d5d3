// kx-bench-deps: kx_project
// Saving and opening a folder project of 1,000 elements (shapes and texts, no pictures) next to a
// plain JSON write and read of the same records through the same kind of file: the difference is
// what the project layer adds (elements to records and back, the preview picture, the paths rebuilt
// on opening). Both sides write fresh files in this run's private folder.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <nlohmann/json.hpp>

#include "bench/peer_programs.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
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

BENCHMARK(BM_SaveVsPlainJson)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenVsPlainJson)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The project layer logs into the file folder; keep that inside this run's private folder.
    kx::setFileDirectoryForTesting(folder("files"));
    Fixture f;
    current = &f;
    return kxbench::runWithRatios(argc, argv);
}

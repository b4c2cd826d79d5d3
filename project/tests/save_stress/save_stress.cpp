// Saves a folder project in a child process, kills the child with SIGKILL at a random moment, and
// checks that what is left on disk opens whole: every element there, every picture readable, and all
// pictures from one and the same save.
//
//   project_save_stress [rounds]             parent: 50 rounds unless told otherwise
//   project_save_stress --child <folder> <n> child: n saves (0: until killed)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <exception>
#include <set>
#include <thread>
#include <vector>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "project/bean/bean_json.h"
#include "project/element/kx_image_element.h"
#include "project/io/canvas_folder_project.h"
#include "test_support/wait_until.h"

namespace {

constexpr int kElements = 200;
constexpr int kPictureSide = 8;

QImage flatPicture(int grey) {
    QImage image(kPictureSide, kPictureSide, QImage::Format_RGBA8888);
    image.fill(QColor(grey, grey, grey));
    return image;
}

// Every save paints all pictures in one grey of its own, so a project mixing two saves shows.
int greyOfSave(int save) {
    return save % 251;
}

int runChild(const QString& folder, int saves) {
    kx::CanvasDelegate delegate;
    kx::ElementList elements;
    for (int i = 0; i < kElements; ++i) {
        kx::ElementBean bean;
        bean.mtype = kx::ElementKind::bitmap;
        bean.left = i % 20 * 10;
        bean.top = i / 20 * 10;
        bean.width = kPictureSide;
        bean.height = kPictureSide;
        bean.name = QStringLiteral("e%1").arg(i);
        auto element = std::make_shared<kx::KXImageElement>();
        element->originalImage = flatPicture(greyOfSave(0));
        element->initElementFromBean(bean);
        elements.push_back(element);
    }
    delegate.canvasElementManager().resetElementList(elements);
    kx::CanvasFolderProject project;
    project.projectPath = folder;
    std::puts("ready");
    std::fflush(stdout);
    for (int save = 0; saves == 0 || save < saves; ++save) {
        const QImage picture = flatPicture(greyOfSave(save));
        for (const auto& element : elements)
            std::static_pointer_cast<kx::KXImageElement>(element)->originalImage = picture;
        // The program's own way: pictures and project written by the save worker.
        const auto saving = project.saveProjectAsync(delegate);
        while (!saving.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!saving.result()) {
            std::fprintf(stderr, "save %d failed\n", save);
            return 1;
        }
        std::printf("saved %d\n", save);
        std::fflush(stdout);
    }
    return 0;
}

// Empty when the project is whole, else what is wrong with it.
QString checkProject(const QString& folder) {
    QFile file(QDir(folder).filePath(QString::fromLatin1(kx::CanvasFolderProject::kProjectFile)));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("project file missing");
    try {
        const auto bean =
            kx::ProjectBean::fromJson(kx::BeanJson::parse(file.readAll(), kx::ProjectBean::kRecordName));
        if (!bean.data) return QStringLiteral("project has no records");
        const auto records = kx::BeanJson::listFromJsonText<kx::ElementBean>(*bean.data);
        if (records.size() != kElements)
            return QStringLiteral("%1 records instead of %2").arg(records.size()).arg(kElements);
        std::set<int> greys;
        for (const auto& record : records) {
            const auto path =
                kx::KXCanvasProject::resolveInside(folder, record.imageOriginalUri.value_or(QString()));
            if (!path) return QStringLiteral("record without picture");
            const QImage picture = kx::CanvasFolderProject::readPicture(*path);
            if (picture.isNull()) return QStringLiteral("picture unreadable: ") + *path;
            greys.insert(qGray(picture.pixel(0, 0)));
        }
        if (greys.size() != 1) return QStringLiteral("pictures from %1 saves").arg(greys.size());
    } catch (const std::exception& error) {
        return QStringLiteral("project file does not parse: ") + QString::fromUtf8(error.what());
    }
    // The program's own reader must take it too.
    kx::CanvasFolderProject reader;
    reader.projectPath = folder;
    kx::ElementList restored;
    try {
        if (!reader.parseProject(restored, nullptr)) return QStringLiteral("reader found no project");
    } catch (const std::exception& error) {
        return QStringLiteral("reader failed: ") + QString::fromUtf8(error.what());
    }
    if (int(restored.size()) != kElements)
        return QStringLiteral("reader restored %1 elements").arg(restored.size());
    return {};
}

bool startChild(QProcess& child, const QString& folder, int saves) {
    child.setStandardErrorFile(QProcess::nullDevice());  // the save log, hundreds of lines a round
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), folder, QString::number(saves)});
    return child.waitForStarted(kx::kWaitLimitMs);
}

// One lane: its own folder, rounds one after another. Returns the failures, or -1 when the child
// could not be run at all.
int runLane(int lane, int rounds) {
    QTemporaryDir dir;
    if (!dir.isValid()) return -1;
    const QString folder = dir.filePath(QStringLiteral("project"));

    // Finished saves first, so every round has a stored project to fall back on; they also tell
    // how long a save takes, which bounds the moment of the kill.
    QProcess first;
    QElapsedTimer clock;
    if (!startChild(first, folder, 3)) return -1;
    first.waitForReadyRead(kx::kWaitLimitMs);
    clock.start();
    if (!first.waitForFinished(60000) || first.exitCode() != 0) return -1;
    // About one and a half saves: most kills land inside a save, some between two.
    const quint32 window = quint32(std::max<qint64>(20, clock.elapsed() / 2));

    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        if (!startChild(child, folder, 0)) return -1;
        while (!child.canReadLine() && child.waitForReadyRead(kx::kWaitLimitMs)) {
        }
        QThread::msleep(QRandomGenerator::global()->bounded(window));
        child.kill();
        child.waitForFinished(kx::kWaitLimitMs);
        if (const QString fault = checkProject(folder); !fault.isEmpty()) {
            ++failures;
            std::fprintf(stderr, "lane %d round %d: %s\n", lane, round, qPrintable(fault));
        }
    }
    return failures;
}

int runParent(int rounds) {
    const int lanes = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    std::vector<int> failures(lanes, 0);
    std::vector<std::thread> threads;
    for (int lane = 0; lane < lanes; ++lane) {
        const int laneRounds = rounds / lanes + (lane < rounds % lanes ? 1 : 0);
        threads.emplace_back([&failures, lane, laneRounds] { failures[lane] = runLane(lane, laneRounds); });
    }
    for (auto& thread : threads) thread.join();
    int total = 0;
    for (int count : failures) {
        if (count < 0) {
            std::fprintf(stderr, "the saving child could not be run\n");
            return 2;
        }
        total += count;
    }
    std::printf("rounds %d, failures %d\n", rounds, total);
    return total == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QStringLiteral("--child")) return runChild(args[2], args[3].toInt());
    const int rounds = args.size() >= 2 ? args[1].toInt() : 50;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 2;
    }
    return runParent(rounds);
}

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

// Why a child did not do its part, or nothing when it did.
QString childFault(const QProcess& child, const char* what) {
    if (child.state() != QProcess::NotRunning)
        return QStringLiteral("%1 did not end within %2 s")
            .arg(QLatin1String(what))
            .arg(kx::kWaitLimitMs / 1000);
    if (child.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("%1 crashed: %2").arg(QLatin1String(what), child.errorString());
    if (child.exitCode() != 0)
        return QStringLiteral("%1 ended with %2").arg(QLatin1String(what)).arg(child.exitCode());
    return {};
}

// The killed children's save log, hundreds of lines a round, goes nowhere unless `log` is given.
QString startChild(QProcess& child, const QString& folder, int saves, const QString& log = {}) {
    child.setStandardErrorFile(log.isEmpty() ? QProcess::nullDevice() : log);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), folder, QString::number(saves)});
    if (child.waitForStarted(kx::kWaitLimitMs)) return {};
    return QStringLiteral("the saving child could not be run: ") + child.errorString();
}

// One lane: its own folder, rounds one after another. Counts the failures into `failures`; answers
// why the lane could not go on, or nothing.
QString runLane(int lane, int rounds, int& failures) {
    QTemporaryDir dir;
    if (!dir.isValid()) return QStringLiteral("no temporary folder");
    const QString folder = dir.filePath(QStringLiteral("project"));

    // Finished saves first, so every round has a stored project to fall back on; they also tell
    // how long a save takes, which bounds the moment of the kill.
    QProcess first;
    QElapsedTimer clock;
    const QString log = dir.filePath(QStringLiteral("first.log"));
    if (QString fault = startChild(first, folder, 3, log); !fault.isEmpty()) return fault;
    first.waitForReadyRead(kx::kWaitLimitMs);
    clock.start();
    first.waitForFinished(kx::kWaitLimitMs);
    if (QString fault = childFault(first, "the first saves"); !fault.isEmpty()) {
        first.kill();
        first.waitForFinished(kx::kWaitLimitMs);
        // Its last lines say how far it came.
        QFile written(log);
        const QByteArray tail =
            written.open(QIODevice::ReadOnly) ? written.readAll().right(2000) : QByteArray();
        return fault + QStringLiteral(" after %1 ms; its log ends:\n").arg(clock.elapsed()) +
               QString::fromUtf8(tail);
    }
    // About one and a half saves: most kills land inside a save, some between two.
    const quint32 window = quint32(std::max<qint64>(20, clock.elapsed() / 2));

    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        if (QString fault = startChild(child, folder, 0); !fault.isEmpty()) return fault;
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
    return {};
}

int runParent(int rounds) {
    const int lanes = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    std::vector<int> failures(lanes, 0);
    std::vector<QString> stopped(lanes);
    std::vector<std::thread> threads;
    for (int lane = 0; lane < lanes; ++lane) {
        const int laneRounds = rounds / lanes + (lane < rounds % lanes ? 1 : 0);
        threads.emplace_back([&failures, &stopped, lane, laneRounds] {
            stopped[lane] = runLane(lane, laneRounds, failures[lane]);
        });
    }
    for (auto& thread : threads) thread.join();
    int total = 0;
    bool laneStopped = false;
    for (int lane = 0; lane < lanes; ++lane) {
        if (!stopped[lane].isEmpty()) {
            std::fprintf(stderr, "lane %d stopped: %s\n", lane, qPrintable(stopped[lane]));
            laneStopped = true;
        }
        total += failures[lane];
    }
    if (laneStopped) return 2;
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

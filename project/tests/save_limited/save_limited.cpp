// Saves a design into a folder project while the process may write no file past a size limit, as a
// full disk would stop it. A separate program: the limit holds for the whole process, and a test
// process has threads of its own.
//
//   project_save_limited <folder> <picture|records> <limit in bytes>
//     picture: one picture whose PNG is larger than the limit
//     records: a small picture, but more records than the project file may hold
// Every file stays below Qt's 16 KiB write buffer, so the write that crosses the limit is the
// buffer's last flush, the one QSaveFile::commit() does not check.
//
// Exit code 0 when the save answered no project, 1 when it answered one, 2 when it could not run.

#include <sys/resource.h>

#include <QApplication>
#include <QRandomGenerator>
#include <csignal>
#include <cstdio>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/util/file_folders.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_path_element.h"
#include "project/io/canvas_folder_project.h"

namespace {

kx::ElementPtr pictureElement(const QImage& picture) {
    kx::ElementBean bean;
    bean.mtype = kx::ElementKind::bitmap;
    bean.width = picture.width();
    bean.height = picture.height();
    bean.imageFilter = 6;  // the picture as it is
    auto element = std::make_shared<kx::KXImageElement>();
    element->originalImage = picture;
    element->initElementFromBean(bean);
    return element;
}

kx::ElementPtr rectangle(int i) {
    kx::ElementBean bean;
    bean.mtype = kx::ElementKind::rectangle;
    bean.left = i % 20 * 6;
    bean.top = i / 20 * 6;
    bean.width = 5;
    bean.height = 5;
    auto element = std::make_shared<kx::KXPathElement>();
    element->initElementFromBean(bean);
    return element;
}

// Noise does not compress: its PNG is about as large as its pixels.
QImage noise(int side) {
    QImage image(side, side, QImage::Format_RGBA8888);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) line[x] = random.generate() | 0xff000000u;
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool limitRead = false;
    const qulonglong limit = args.size() == 4 ? args[3].toULongLong(&limitRead) : 0;
    const QString mode = args.size() == 4 ? args[2] : QString();
    if (!limitRead || (mode != QLatin1String("picture") && mode != QLatin1String("records"))) {
        std::fprintf(stderr, "usage: %s <folder> <picture|records> <limit in bytes>\n", argv[0]);
        return 2;
    }
    const QString folder = args[1];
    // Logs beside the project, not in the user's folder.
    kx::setFileDirectoryForTesting(folder + QStringLiteral("-files"));

    kx::CanvasDelegate delegate;
    kx::ElementList elements;
    if (mode == QLatin1String("picture")) {
        elements.push_back(pictureElement(noise(48)));
    } else {
        elements.push_back(pictureElement(noise(8)));
        for (int i = 0; i < 4; ++i) elements.push_back(rectangle(i));
    }
    delegate.canvasElementManager().resetElementList(elements);
    kx::CanvasFolderProject project;
    project.projectPath = folder;

    // From here on a write past the limit fails with EFBIG rather than ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit size{};
    if (getrlimit(RLIMIT_FSIZE, &size) != 0) return 2;
    size.rlim_cur = rlim_t(limit);
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) return 2;
    return project.saveProject(delegate, true) ? 1 : 0;
}

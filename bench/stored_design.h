// A large drawing stored as the project, as the benches of the restore read it.
#pragma once

#include <QCoreApplication>
#include <QString>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/startup/global_application.h"
#include "project/io/canvas_folder_project.h"
#include "project/io/kx_canvas_project.h"
#include "test_support/wait_until.h"

namespace kxbench {

// In a child of its own: the SVG imported as the canvas takes a picked file, one group, and the
// design saved by the program's save as the project in `folder`. 0, or the step that failed (5: the
// import did not end, 6: it brought no group, 7: the save failed). `stored` sees the project saved.
template <typename Stored>
int storeImportedDesign(int argc, char** argv, const char* svg, const char* folder, Stored stored) {
    constexpr int kImportMs = 600000;
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    kx::CanvasDelegate delegate;
    auto import =
        kx::KXCanvasProject::addElementListToCanvas(nullptr, delegate, {QString::fromLocal8Bit(svg)});
    if (!kx::waitUntil([&] { return import.isFinished(); }, kImportMs)) return 5;
    if (delegate.canvasElementManager().elements().size() != 1) return 6;
    kx::CanvasFolderProject project;
    project.projectPath = QString::fromLocal8Bit(folder);
    if (!project.saveProject(delegate)) return 7;
    return stored(project);
}

inline int storeImportedDesign(int argc, char** argv, const char* svg, const char* folder) {
    return storeImportedDesign(argc, argv, svg, folder, [](kx::CanvasFolderProject&) { return 0; });
}

}  // namespace kxbench

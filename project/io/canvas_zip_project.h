#pragma once

#include "project/io/canvas_folder_project.h"
#include "project/io/kx_canvas_project.h"

namespace kx {

// A project archive (".tq2"), only read: its elements are added to the canvas, it never becomes
// the current project.
class CanvasZipProject : public KXCanvasProject {
public:
    static constexpr const char* kProjectEntry = ".tqproject";

    explicit CanvasZipProject(const QString& path) { projectPath = path; }

    // Adds the archive's elements to the list. Throws the reader's typed error for a damaged archive.
    void parseProject(ElementList& list);
    // The reading half of parseProject, safe on a worker (an archive of a large drawing takes
    // seconds); CanvasFolderProject::finishStoredProject completes and adds what it read on the
    // UI thread.
    static CanvasFolderProject::StoredProject readArchive(const QString& path);
};

}  // namespace kx

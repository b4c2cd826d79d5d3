#pragma once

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
};

}  // namespace kx

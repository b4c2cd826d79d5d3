#pragma once

#include "project/io/kx_canvas_project.h"

namespace kx {

// The project kept as a folder: ".tqproject", "preview.png" and the source pictures under "res/".
// A save never removes the stored project first: new pictures go in under new names, the preview
// and the project file are replaced atomically, and only then are unreferenced pictures removed,
// so a crash at any moment leaves either the old or the new project whole.
class CanvasFolderProject : public KXCanvasProject {
public:
    static constexpr const char* kProjectFile = ".tqproject";
    static constexpr const char* kPreviewFile = "preview.png";
    static constexpr const char* kResFolder = "res";
    // Pictures larger than this are not decoded from a project (a damaged or hostile file).
    static constexpr qint64 kMaxPicturePixels = 100'000'000;

    CanvasFolderProject() = default;

    // The folder ".project" under the file folder.
    static QString defaultProjectPath();

    // No value when a picture could not be written; the stored project is then unchanged.
    std::optional<ProjectBean> saveProject(CanvasDelegate& delegate, bool saveRes = true);
    // Throws the reader's typed error for a damaged project file.
    std::optional<ProjectBean> parseProject(ElementList& list, TqNativeImageHandle* nativeApi);
    void ensureProjectPath();
    // Renames a project file that cannot be read, so the next start does not trip over it again.
    QString moveDamagedAside();

    // Decodes a picture file, refusing what is too large to hold.
    static QImage readPicture(const QString& path);

    // Test seam: called before each picture write with its path; false makes the write fail.
    std::function<bool(const QString& path)> beforePictureWrite;
};

}  // namespace kx

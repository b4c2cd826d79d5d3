#pragma once

#include <QFuture>
#include <QImage>
#include <QString>
#include <optional>

#include "canvas/element/element_painter.h"
#include "project/io/canvas_folder_project.h"

namespace kx::ImportFile {

// What a local file holds, by its type.
struct FileContent {
    QImage image;
    std::optional<QString> gcode;
    std::optional<QString> svgXml;
    std::optional<QString> text;
    // An archive's elements, read on the worker; the UI thread adds them.
    std::optional<CanvasFolderProject::StoredProject> archive;
    // Why the file gave nothing to build from, for the log.
    std::optional<QString> failure;
};

// The setting naming the DXF/DWG converter program; without it the program next to the application.
inline constexpr const char* kConverterPathKey = "dxfConverterPath";
// How long a conversion may take before it is abandoned.
inline constexpr int kConverterTimeoutMs = 60000;

QString converterProgram();
// Reads an archive (".tq2") on the worker; a damaged one fails the future with the reader's error.
QFuture<FileContent> readArchive(const QString& path);
// Reads the local file. Fails for a converter that cannot run.
QFuture<FileContent> readLocalFile(const QString& path);

}  // namespace kx::ImportFile

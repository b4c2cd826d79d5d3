#pragma once

#include <QFuture>
#include <QImage>
#include <QString>
#include <optional>

#include "canvas/element/element_painter.h"

namespace kx::ImportFile {

// What a local file holds, by its type.
struct FileContent {
    QImage image;
    std::optional<QString> gcode;
    std::optional<QString> svgXml;
    std::optional<QString> text;
    // Archive elements already read.
    bool archiveRead = false;
    // Why the file gave nothing to build from, for the log.
    std::optional<QString> failure;
};

// The setting naming the DXF/DWG converter program; without it the program next to the application.
inline constexpr const char* kConverterPathKey = "dxfConverterPath";
// How long a conversion may take before it is abandoned.
inline constexpr int kConverterTimeoutMs = 60000;

QString converterProgram();
// Reads the local file; archives add their elements to the list. Fails for a converter that cannot run.
QFuture<FileContent> readLocalFile(const QString& path, ElementList& list);

}  // namespace kx::ImportFile

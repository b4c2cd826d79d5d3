#pragma once

#include <QFuture>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "canvas/element/element_painter.h"
#include "canvas/vector/svg_listener.h"

namespace kx {
class KXImageElement;
}

namespace kx::ImportSvg {

// The name an SVG's parse goes by on the worker (see ProjectWorker::gate).
inline constexpr const char* kWorkName = "svg";

// An SVG made into elements away from the UI thread: grouped and sized, but its embedded
// pictures still to be filtered and its texts to be laid out, which only the UI thread may do.
struct SvgElements {
    ElementPtr element;
    std::vector<std::pair<std::shared_ptr<KXImageElement>, QImage>> pictures;
    // Why nothing came of it, when nothing did.
    QString failure;
    // Text runs that met no box among those given, in the order the decoder met them; while any
    // are listed, nothing else was made.
    std::vector<SvgTextConfig> textsToMeasure;
};

// The drawable items of an SVG as elements (grouped when there are several), its page shown at the
// document's own width and height when it gives them. Without textBoxes the text runs are measured
// here, which only the UI thread may do; on a worker the n-th run takes the n-th box, measured
// on the UI thread beforehand (measureTexts), and runs beyond them are listed in textsToMeasure.
// Throws ReadStopped, with nothing made, once the program's end is raised (see ProgramEnd).
SvgElements readSvgElements(const QString& svgXml,
                            const std::optional<std::vector<SvgTextBox>>& textBoxes = std::nullopt);
// The runs' boxes, on the UI thread.
std::vector<SvgTextBox> measureTexts(const std::vector<SvgTextConfig>& texts);
// Reads the SVG on the project worker; when it holds text, its runs are measured on the UI thread
// and the worker reads it again with their boxes. The result arrives on the UI thread.
QFuture<SvgElements> readSvgElementsAsync(const QString& svgXml);
// On the UI thread: gives the pictures to their elements and lays the texts out; none when nothing
// drawable was found, and then why in failure when one is given.
ElementPtr finishSvgElements(SvgElements read, QString* failure = nullptr);
// Both at once, on the UI thread.
ElementPtr createSvgElement(const QString& svgXml, QString* failure = nullptr);

}  // namespace kx::ImportSvg

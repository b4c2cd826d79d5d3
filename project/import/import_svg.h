#pragma once

#include <QImage>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "canvas/element/element_painter.h"

namespace kx {
class KXImageElement;
}

namespace kx::ImportSvg {

// The name an SVG's parse goes by on the worker (see ProjectWorker::gate).
inline constexpr const char* kWorkName = "svg";

// An SVG made into elements away from the UI thread: grouped and sized, but its embedded
// pictures still to be filtered, which only the UI thread may do.
struct SvgElements {
    ElementPtr element;
    std::vector<std::pair<std::shared_ptr<KXImageElement>, QImage>> pictures;
    // Why nothing came of it, when nothing did.
    QString failure;
};

// The drawable items of an SVG as elements (grouped when there are several), sized to the
// document's own width and height when it gives them. Safe on a worker thread.
SvgElements readSvgElements(const QString& svgXml);
// On the UI thread: gives the pictures to their elements; none when nothing drawable was found,
// and then why in failure when one is given.
ElementPtr finishSvgElements(SvgElements read, QString* failure = nullptr);
// Both at once, on the UI thread.
ElementPtr createSvgElement(const QString& svgXml, QString* failure = nullptr);

// A size attribute of the root in logical pixels: "50mm" in millimetres, a bare number in pixels.
std::optional<double> svgLength(const QString& value);

}  // namespace kx::ImportSvg

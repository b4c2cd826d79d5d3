#pragma once

#include <QString>

#include "canvas/element/element_painter.h"

namespace kx::ImportSvg {

// The drawable items of an SVG as elements (grouped when there are several), sized to the
// document's own width and height when it gives them; none when nothing drawable is found, and
// then why in failure when one is given.
ElementPtr createSvgElement(const QString& svgXml, QString* failure = nullptr);

// A size attribute of the root in logical pixels: "50mm" in millimetres, a bare number in pixels.
std::optional<double> svgLength(const QString& value);

}  // namespace kx::ImportSvg

#pragma once

#include <QPainterPath>
#include <QString>
#include <functional>
#include <optional>

namespace kx {

// What building an element's path needs from the layers below: the millimetre to logical pixel
// conversion and the two path-text readers. Kept as plain functions so the shapes can be built and
// tested without a display or the canvas.
struct ShapePathServices {
    std::function<double(double mm)> toDpFromMm;
    // SVG path data to a path; no value when the text yields nothing.
    std::function<std::optional<QPainterPath>(const QString& pathData)> svgPathToPath;
    // G-code text to a path; no value when the text yields nothing.
    std::function<std::optional<QPainterPath>(const QString& gcode)> gcodeToPath;

    // The program's own conversions and readers.
    static ShapePathServices standard();
};

}  // namespace kx

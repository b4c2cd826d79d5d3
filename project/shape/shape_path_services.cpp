/*
 * Wires the shape builder to the program's real unit conversion and its SVG and G-code readers.
 */
#include "project/shape/shape_path_services.h"

#include "canvas/vector/gcode_parser.h"
#include "canvas/vector/svg_path_data_parser.h"
#include "foundation/units/unit_num_ex.h"

namespace kx {

// Each call returns a separate set, so a caller can replace a function in its own without
// affecting others.
ShapePathServices ShapePathServices::standard() {
    ShapePathServices services;
    services.toDpFromMm = [](double mm) { return UnitNumEx::toDpFromMm(mm); };
    services.svgPathToPath = [](const QString& pathData) -> std::optional<QPainterPath> {
        return SvgStringEx::toUiPath(pathData);
    };
    services.gcodeToPath = [](const QString& gcode) { return GCodeStringEx::toPathFromGCode(gcode); };
    return services;
}

}  // namespace kx

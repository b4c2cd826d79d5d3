#pragma once

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>
#include <functional>
#include <optional>

#include "foundation/paint/color_ex.h"

namespace kx {

enum class PaintingStyle { fill, stroke };
enum class FilterQuality { none, low, medium, high };

// How a shape is drawn, as one value that painters copy and adjust, where QPainter spreads it
// over its pen, brush, hints and composition mode. applyTo() hands it to a painter.
struct Paint {
    bool isAntiAlias = true;
    QColor color = QColor::fromRgba(0xFF000000);
    PaintingStyle style = PaintingStyle::fill;
    double strokeWidth = 0;
    Qt::PenCapStyle strokeCap = Qt::FlatCap;
    Qt::PenJoinStyle strokeJoin = Qt::MiterJoin;
    std::optional<QBrush> shader;  // replaces the colour when set
    std::optional<ColorFilter> colorFilter;
    FilterQuality filterQuality = FilterQuality::none;
    QPainter::CompositionMode blendMode = QPainter::CompositionMode_SourceOver;
    bool invertColors = false;
    double strokeMiterLimit = 4;

    QBrush brush() const;
    QPen pen() const;
    // Pen and brush for the style (the other one off), hints and composition mode. The colour
    // filter needs a layer and is left to CanvasEx::withSaveLayer.
    void applyTo(QPainter& painter) const;
};

namespace PaintEx {

// Runs action and puts back the paint's colour, style, stroke width, cap and join, also when the
// action throws.
void withSavePaint(Paint& paint, const std::function<void()>& action);
// Copies every attribute of other into paint.
void setFrom(Paint& paint, const Paint& other);

}  // namespace PaintEx

}  // namespace kx

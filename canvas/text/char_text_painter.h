#pragma once

#include <QPointF>
#include <QRectF>
#include <memory>
#include <optional>

#include "canvas/text/base_text_painter.h"
#include "foundation/geometry/matrix4.h"

namespace kx {

// One character cell of a character-by-character layout.
struct CharTextPainter {
    std::shared_ptr<LaidOutText> textLayout;  // none for the placeholder of an empty line
    QRectF charRect;
    double lineWidth = 0;
    double lineHeight = 0;
    QPointF offset;
    std::optional<Matrix4> matrix;
    QRectF paintRect;
    bool isCurve = false;
};

}  // namespace kx

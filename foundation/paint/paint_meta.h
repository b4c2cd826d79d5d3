#pragma once

#include <QObject>
#include <optional>
#include <variant>

#include "foundation/geometry/matrix4.h"
#include "foundation/paint/annotation_meta.h"
#include "foundation/paint/canvas_ex.h"

namespace kx {

// The paint context handed to every element painter: on whose behalf it paints (the canvas for the
// screen, or a note when an element is rasterised or exported) and the view box's matrices.
struct PaintMeta {
    using Host = std::variant<std::monostate, QObject*, AnnotationMeta>;

    Host host;
    std::optional<Matrix4> originMatrix;
    std::optional<Matrix4> canvasMatrix;

    const AnnotationMeta* annotation() const { return std::get_if<AnnotationMeta>(&host); }
    QObject* hostObject() const {
        const auto* object = std::get_if<QObject*>(&host);
        return object ? *object : nullptr;
    }

    // The origin matrix, inside it the canvas matrix, inside that the action; absent ones skipped.
    void withPaintMatrix(QPainter& canvas, const CanvasEx::DrawAction& action) const;
    // The canvas matrix's x scale; 1 without one.
    double canvasScale() const { return canvasMatrix ? (*canvasMatrix)(0, 0) : 1.0; }
};

}  // namespace kx

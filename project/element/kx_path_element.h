#pragma once

#include "canvas/element/path_element_painter.h"
#include "project/element/kx_element_mixin.h"

namespace kx {

// A vector element whose outline is computed from its record (shapes, SVG path data, G-code).
class KXPathElement : public KXElement<PathElementPainter> {
public:
    // The record's path in logical pixels, or no value when the record draws nothing.
    static std::optional<QPainterPath> createPathFromBean(const ElementBean* bean);

    QFuture<void> parseDataFromBean(const ParseDataOptions& options = {}) override;
    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override {
        PathElementPainter::onPaintingSelf(canvas, paintMeta);
    }

protected:
    void beforeRestoreOnInit() override;
    ElementPtr newOfSameKind() const override;
};

}  // namespace kx

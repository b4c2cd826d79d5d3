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
    // Its path is read from the record's text alone.
    bool copiesOffThread() const override { return true; }
    // The copy shares the path and draws from a copy of the record, which takes what a save leaves
    // out at its default: a stroke width of its own is such.
    bool copyDrawsAlike() const override { return !elementBean() || !elementBean()->strokeWidth; }
    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override {
        PathElementPainter::onPaintingSelf(canvas, paintMeta);
    }

protected:
    void beforeRestoreOnInit() override;
    ElementPtr newOfSameKind() const override;

private:
    // The text the path was read from (G-code or path data) and the size it was fitted to. Undo,
    // redo and copies bring back records that share that text: a path read from a large G-code
    // file is then kept instead of read again.
    struct ReadFrom {
        qint64 kind = 0;
        QString text;
        std::optional<double> width;
        std::optional<double> height;
        // The path made, shared with `path` while nothing changed it.
        QPainterPath made;
    };
    std::optional<ReadFrom> readFrom_;
};

}  // namespace kx

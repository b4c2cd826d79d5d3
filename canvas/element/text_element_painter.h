#pragma once

#include "canvas/element/element_painter.h"
#include "canvas/text/base_text_painter.h"

namespace kx {

// An element showing laid-out text; its size comes from the text painter's bounds.
class TextElementPainter : public ElementPainter {
public:
    std::shared_ptr<BaseTextPainter> textPainter;

    // A normal painter with the default text settings, laid out on first drawing.
    virtual void initElementPainterFromText(const QString& text);
    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override;
    void paintItTextPainter(QPainter& canvas, BaseTextPainter* painter);

protected:
    ElementPtr newOfSameKind() const override;
};

}  // namespace kx

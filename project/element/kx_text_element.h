#pragma once

#include <QSizeF>

#include "canvas/element/text_element_painter.h"
#include "project/element/kx_element_mixin.h"

namespace kx {

// A text element laid out from its record's text and style.
class KXTextElement : public KXElement<TextElementPainter> {
public:
    QFuture<void> parseDataFromBean(const ParseDataOptions& options = {}) override;
    void initElementPainterFromText(const QString& text) override;
    // The laid-out size in logical pixels; zero without a record or a text.
    QSizeF measureTextSize(const std::optional<QString>& text);

protected:
    ElementPtr newOfSameKind() const override;
};

}  // namespace kx

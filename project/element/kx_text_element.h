#pragma once

#include <QSizeF>

#include "canvas/element/text_element_painter.h"
#include "project/element/kx_element_mixin.h"

namespace kx {

// A text element laid out from its record's text and style.
class KXTextElement : public KXElement<TextElementPainter> {
public:
    QFuture<void> parseDataFromBean(const ParseDataOptions& options = {}) override;
    // Binds the record and takes its geometry without laying the text out, for elements made on a
    // worker: a layout holds font engines of the thread that made it. layOutDeferred completes
    // them on the UI thread.
    void bindWithoutLayout(ElementBean bean);
    bool isLayoutDeferred() const { return layoutDeferred_; }
    // Lays out each text element among these (groups searched) that was bound without its layout.
    static void layOutDeferred(const ElementList& elements);
    void initElementPainterFromText(const QString& text) override;
    // The laid-out size in logical pixels; zero without a record or a text.
    QSizeF measureTextSize(const std::optional<QString>& text);

protected:
    ElementPtr newOfSameKind() const override;

private:
    bool layoutDeferred_ = false;
};

}  // namespace kx

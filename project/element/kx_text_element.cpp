/*
 * Lays out a text element from its record, choosing a straight or a curved painter and filling it
 * with the record's style. parseDataFromBean is the usual way in; elements made on a worker are
 * bound with bindWithoutLayout instead and get their layout later through layOutDeferred.
 * layoutDeferred_ links the two paths: binding sets it and the next parse clears it.
 */
#include "project/element/kx_text_element.h"

#include "canvas/manager/canvas_element_iterable_ex.h"
#include "canvas/text/normal_text_painter.h"
#include "canvas/text/single_char_text_painter.h"
#include "foundation/units/unit_num_ex.h"
#include "project/import/tq_string_ex.h"

namespace kx {

QFuture<void> KXTextElement::parseDataFromBean(const ParseDataOptions& options) {
    layoutDeferred_ = false;
    ElementBean* bean = elementBean();
    if (options.parseOriginData && bean) {
        // The record keeps millimetres while the layout measures logical pixels, hence the
        // conversion. The new size must be in the record before restorePropertyFromBean reads it.
        const QSizeF size = measureTextSize(bean->text);
        bean->width = UnitNumEx::toMmFromDp(size.width());
        bean->height = UnitNumEx::toMmFromDp(size.height());
        restorePropertyFromBean();
    }
    initElementPainterFromText(bean ? bean->text.value_or(QString()) : QString());
    // The layout does not change the geometry, so the record is not rewritten from it.
    return parseDataFromBeanBase(PropertyType::state);
}

void KXTextElement::bindWithoutLayout(ElementBean bean) {
    bindElementBean(std::move(bean));
    layoutDeferred_ = true;
}

void KXTextElement::layOutDeferred(const ElementList& elements) {
    for (const auto& element : CanvasElementIterableEx::getAllSingleElement(elements)) {
        // Elements of other kinds give a null pointer and are passed over. The parse clears the
        // flag, so calling this twice on the same list does not lay a text out again.
        auto* text = dynamic_cast<KXTextElement*>(element.get());
        // The same step as a record bound on the UI thread would have taken.
        if (text && text->layoutDeferred_) text->parseDataFromBean();
    }
}

void KXTextElement::initElementPainterFromText(const QString& text) {
    TextElementPainter::initElementPainterFromText(text);
    const ElementBean* bean = elementBean();
    std::shared_ptr<BaseTextPainter> painter;
    // Any curvature other than 0, negative ones included, selects the painter that places single
    // characters.
    if (bean && bean->curvature != 0) {
        auto curved = std::make_shared<SingleCurveCharTextPainter>();
        curved->curvature = bean->curvature;
        painter = curved;
    } else {
        painter = std::make_shared<NormalTextPainter>();
    }
    painter->fontFamily = bean ? bean->fontFamily : std::nullopt;
    painter->fontSize = bean ? UnitNumEx::toDpFromMm(bean->fontSize) : 12;
    painter->letterSpacing = bean ? UnitNumEx::toDpFromMm(bean->charSpacing) : 0;
    painter->lineHeight = bean ? bean->lineSpacing : 1;
    painter->italic = bean && bean->fontStyle == QLatin1String("italic");
    painter->bold = bean && bean->fontWeight == QLatin1String("bold");
    painter->underline = bean && bean->underline;
    painter->lineThrough = bean && bean->linethrough;
    painter->color = Qt::black;
    if (bean && bean->textColor) {
        try {
            painter->color = ColorEx::fromHex(*bean->textColor);
        } catch (const std::exception&) {
            // A damaged colour keeps the text readable in black.
        }
    }
    painter->text = text;
    painter->paintStyle = bean && bean->paintStyle == 1 ? PaintingStyle::stroke : PaintingStyle::fill;
    painter->textAlign = TqStringEx::textAlign(bean ? bean->textAlign.value_or(QString()) : QString());
    painter->orientation = bean ? static_cast<int>(bean->orientation) : 0;
    // Comes after the last setting, because the painter works from the fields filled above.
    // textPainter is replaced once the new one is ready.
    painter->initPainter();
    textPainter = painter;
}

QSizeF KXTextElement::measureTextSize(const std::optional<QString>& text) {
    if (!text || !elementBean()) return {};
    // Measuring is a full layout and replaces textPainter; it is not a query without side effects.
    initElementPainterFromText(*text);
    return textPainter ? textPainter->bounds.size() : QSizeF();
}

ElementPtr KXTextElement::newOfSameKind() const {
    auto copy = std::make_shared<KXTextElement>();
    // The painter is cloned, not shared, so laying out or restyling one element leaves the other
    // alone.
    if (textPainter) copy->textPainter = textPainter->clone();
    return copy;
}

}  // namespace kx

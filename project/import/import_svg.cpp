/*
 * Turns SVG text into canvas elements, decoding it a second time when text has to be measured in
 * between. readSvgElements collects a record for each drawable item, has elements made from them
 * and pairs image elements with their decoded pictures. On the worker the first pass gets no
 * boxes, so any text run makes it return just the list of runs; the UI thread measures them and
 * the second pass uses the boxes by position. finishSvgElements must then run on the UI thread
 * before the result is used.
 */
#include "project/import/import_svg.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <map>

#include "canvas/element/element_group_painter.h"
#include "canvas/vector/svg_decoder.h"
#include "foundation/geometry/path_ex.h"
#include "foundation/log/l.h"
#include "foundation/startup/program_end.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/uuid.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_text_element.h"
#include "project/io/kx_canvas_project.h"
#include "project/io/project_worker.h"

namespace kx::ImportSvg {

namespace {

// The decoder's bounds are in logical pixels, while records keep millimetres.
void setBounds(ElementBean& bean, const QRectF& b) {
    bean.left = UnitNumEx::toMmFromDp(b.left());
    bean.top = UnitNumEx::toMmFromDp(b.top());
    bean.width = UnitNumEx::toMmFromDp(b.width());
    bean.height = UnitNumEx::toMmFromDp(b.height());
}

}  // namespace

SvgElements readSvgElements(const QString& svgXml, const std::optional<std::vector<SvgTextBox>>& textBoxes) {
    SvgElements out;
    QList<ElementBean> records;
    std::map<QString, QByteArray> pictures;
    SvgDecodeResponse decoded;
    {
        // A new record reads its defaults from the store: once for the whole document, not once
        // an item, which for a big drawing took longer than the decoding.
        const ElementBean fresh;
        // Scoped, so the decoder's own copies of the paths are gone before the elements are made.
        SvgListener listener;
        // No vector and an empty vector differ: without one the decoder measures texts itself,
        // while an empty one lists every run for measuring.
        if (textBoxes) {
            // The counter lives in the callback and pairs boxes with runs purely by order. With
            // two boxes and three runs, the first two runs take them and the third is listed and
            // gets an empty box.
            listener.measureText = [&textBoxes, &out, next = size_t(0)](const SvgTextConfig& text) mutable {
                if (next < textBoxes->size()) return (*textBoxes)[next++];
                out.textsToMeasure.push_back(text);
                return SvgTextBox();
            };
        }
        listener.onDrawElement = [&](const SvgDrawItem& item, const std::optional<QString>& pathData,
                                     const std::optional<SvgPaint>& paint,
                                     const std::optional<QRectF>& bounds) {
            // Read again once the texts are measured: what follows is not worth making now.
            if (!out.textsToMeasure.empty()) return;
            ElementBean bean = fresh;
            // Each copy of the shared defaults needs its own id, since the id also links a
            // picture's bytes to its element.
            bean.uuid = uuid();
            if (paint) bean.paintStyle = paint->style == SvgPaintStyle::stroke ? 1 : 0;
            if (bounds) setBounds(bean, *bounds);
            if (const auto* path = std::get_if<QPainterPath>(&item)) {
                bean.mtype = ElementKind::path;
                bean.path = pathData;
                // Replaces any bounds passed with the item by those of the path's own geometry.
                setBounds(bean, PathEx::getExactBounds(*path));
            } else if (const auto* text = std::get_if<SvgTextConfig>(&item)) {
                bean.mtype = ElementKind::text;
                bean.text = text->text;
                bean.fontSize = UnitNumEx::toMmFromDp(text->fontSize);
                bean.underline = (text->decoration & svgUnderline) != 0;
                bean.linethrough = (text->decoration & svgLineThrough) != 0;
            } else if (const auto* bytes = std::get_if<QByteArray>(&item)) {
                bean.mtype = ElementKind::bitmap;
                // The encoded bytes stay outside the record and are looked up by id once the
                // elements exist.
                pictures[*bean.uuid] = *bytes;
            } else {
                return;
            }
            records.append(std::move(bean));
        };
        decoded = decodeSvgString(svgXml, listener);
    }

    // The boxes decide where texts and their neighbours stand: nothing is made without them.
    if (!out.textsToMeasure.empty()) return out;
    // A decoding error is reported only when no record came out; otherwise the items already read
    // are still imported.
    if (records.isEmpty()) {
        out.failure = decoded.error.isEmpty() ? QStringLiteral("the SVG draws nothing")
                                              : QStringLiteral("the SVG cannot be read: ") + decoded.error;
        return out;
    }
    // Text layout is deferred because this may run on the worker; finishSvgElements does it later.
    auto elements =
        KXCanvasProject::parseElementBeanList(records, true, KXCanvasProject::TextLayout::deferred);
    records.clear();
    if (!elements) {
        out.failure = QStringLiteral("the SVG's items cannot be made into elements");
        return out;
    }
    for (const auto& element : *elements) {
        ProgramEnd::checkStop();
        auto image = std::dynamic_pointer_cast<KXImageElement>(element);
        if (!image || !image->elementBean()) continue;
        const QString id = image->elementBean()->uuid.value_or(QString());
        const auto found = pictures.find(id);
        QImage picture;
        if (found != pictures.end()) picture.loadFromData(found->second);
        // Covers missing bytes as well as bytes that do not decode. The element stays in the
        // drawing, but gets no picture.
        if (picture.isNull()) {
            L::w(QStringLiteral("解析图片失败:") + id);
            continue;
        }
        out.pictures.emplace_back(image, picture);
    }
    ProgramEnd::checkStop();
    ElementPtr result = ElementGroupPainter::createGroupIfNeed(*elements);
    elements.reset();
    if (!result) {
        out.failure = QStringLiteral("the SVG draws nothing");
        // The pairs share ownership of their image elements, so clearing them leaves nothing
        // behind in a failed result.
        out.pictures.clear();
        return out;
    }
    out.element = result;
    return out;
}

// Boxes keep the order of the runs, which the second pass relies on.
std::vector<SvgTextBox> measureTexts(const std::vector<SvgTextConfig>& texts) {
    std::vector<SvgTextBox> boxes;
    boxes.reserve(texts.size());
    for (const SvgTextConfig& text : texts) boxes.push_back(measureSvgText(text));
    return boxes;
}

QFuture<SvgElements> readSvgElementsAsync(const QString& svgXml) {
    using Boxes = std::vector<SvgTextBox>;
    // Passes an empty vector, not nullopt, so that no text is measured on the worker.
    return ProjectWorker::run(kWorkName, [svgXml] { return readSvgElements(svgXml, Boxes()); })
        .then(QCoreApplication::instance(),
              [svgXml](SvgElements read) {
                  // A drawing without text is complete, or has failed, after the first pass.
                  if (read.textsToMeasure.empty()) return QtFuture::makeReadyFuture(std::move(read));
                  // The capture is evaluated here, on the UI thread, before the worker receives
                  // the job; moving measureTexts into the body would measure on the worker.
                  return ProjectWorker::run(kWorkName, [svgXml, boxes = measureTexts(read.textsToMeasure)] {
                      return readSvgElements(svgXml, boxes);
                  });
              })
        .unwrap();
}

ElementPtr finishSvgElements(SvgElements read, QString* failure) {
    if (!read.element) {
        // The reason is written only on failure; on success the caller's string is left untouched.
        if (failure) *failure = read.failure;
        return nullptr;
    }
    for (auto& [image, picture] : read.pictures) {
        // The picture has to be set before the parse that follows, which works from it.
        image->originalImage = picture;
        image->parseDataFromBean({.parseCacheData = true});
    }
    KXTextElement::layOutDeferred({read.element});
    return read.element;
}

// Gives no boxes, so texts are measured during the single decoding pass, which ties the whole call
// to the UI thread.
ElementPtr createSvgElement(const QString& svgXml, QString* failure) {
    return finishSvgElements(readSvgElements(svgXml), failure);
}

}  // namespace kx::ImportSvg

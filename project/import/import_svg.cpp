#include "project/import/import_svg.h"

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <map>

#include "canvas/element/element_group_painter.h"
#include "canvas/vector/svg_decoder.h"
#include "foundation/geometry/matrix4_ex.h"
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

void setBounds(ElementBean& bean, const QRectF& b) {
    bean.left = UnitNumEx::toMmFromDp(b.left());
    bean.top = UnitNumEx::toMmFromDp(b.top());
    bean.width = UnitNumEx::toMmFromDp(b.width());
    bean.height = UnitNumEx::toMmFromDp(b.height());
}

// Shows the page at the root's size, as a viewer does: the page takes that size, not the drawing,
// so a drawing with margins keeps its size and place on the page. Where the two proportions differ
// (millimetres beside plain pixels, which the decoder and the canvas count differently) the page
// keeps its own, centred.
void fitPage(ElementPainter& drawing, const QSizeF& page, double width, double height) {
    if (page.width() <= 0 || page.height() <= 0 || width <= 0 || height <= 0) return;
    const double sx = width / page.width();
    const double sy = height / page.height();
    if (std::abs(sx - sy) <= 1e-9 * std::max(sx, sy)) {
        drawing.scaleElementWithCenter(createScaleMatrix(sx, sx));
        return;
    }
    const double s = std::min(sx, sy);
    drawing.scaleElementWithCenter(createScaleMatrix(s, s));
    drawing.translateElement(
        Matrix4::translation((width - page.width() * s) / 2, (height - page.height() * s) / 2));
}

}  // namespace

std::optional<double> svgLength(const QString& value) {
    const QString text = value.trimmed();
    bool ok = false;
    if (text.toLower().endsWith(QLatin1String("mm"))) {
        const double mm = text.left(text.size() - 2).trimmed().toDouble(&ok);
        return ok ? std::optional<double>(UnitNumEx::toDpFromMm(mm)) : std::nullopt;
    }
    const double px = text.toDouble(&ok);
    return ok ? std::optional<double>(px) : std::nullopt;
}

SvgElements readSvgElements(const QString& svgXml, const std::optional<std::vector<SvgTextBox>>& textBoxes) {
    SvgElements out;
    std::optional<double> width;
    std::optional<double> height;
    {
        QXmlStreamReader xml(svgXml);
        while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("svg")) {
            const auto attributes = xml.attributes();
            width = svgLength(attributes.value(QLatin1String("width")).toString());
            height = svgLength(attributes.value(QLatin1String("height")).toString());
        }
    }

    QList<ElementBean> records;
    std::map<QString, QByteArray> pictures;
    SvgDecodeResponse decoded;
    {
        // A new record reads its defaults from the store: once for the whole document, not once
        // an item, which for a big drawing took longer than the decoding.
        const ElementBean fresh;
        // Scoped, so the decoder's own copies of the paths are gone before the elements are made.
        SvgListener listener;
        if (textBoxes) {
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
            bean.uuid = uuid();
            if (paint) bean.paintStyle = paint->style == SvgPaintStyle::stroke ? 1 : 0;
            if (bounds) setBounds(bean, *bounds);
            if (const auto* path = std::get_if<QPainterPath>(&item)) {
                bean.mtype = ElementKind::path;
                bean.path = pathData;
                setBounds(bean, PathEx::getExactBounds(*path));
            } else if (const auto* text = std::get_if<SvgTextConfig>(&item)) {
                bean.mtype = ElementKind::text;
                bean.text = text->text;
                bean.fontSize = UnitNumEx::toMmFromDp(text->fontSize);
                bean.underline = (text->decoration & svgUnderline) != 0;
                bean.linethrough = (text->decoration & svgLineThrough) != 0;
            } else if (const auto* bytes = std::get_if<QByteArray>(&item)) {
                bean.mtype = ElementKind::bitmap;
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
    if (records.isEmpty()) {
        out.failure = decoded.error.isEmpty() ? QStringLiteral("the SVG draws nothing")
                                              : QStringLiteral("the SVG cannot be read: ") + decoded.error;
        return out;
    }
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
        out.pictures.clear();
        return out;
    }
    ProgramEnd::checkStop();
    if (width && height) fitPage(*result, decoded.pageSize, *width, *height);
    out.element = result;
    return out;
}

std::vector<SvgTextBox> measureTexts(const std::vector<SvgTextConfig>& texts) {
    std::vector<SvgTextBox> boxes;
    boxes.reserve(texts.size());
    for (const SvgTextConfig& text : texts) boxes.push_back(measureSvgText(text));
    return boxes;
}

QFuture<SvgElements> readSvgElementsAsync(const QString& svgXml) {
    using Boxes = std::vector<SvgTextBox>;
    return ProjectWorker::run(kWorkName, [svgXml] { return readSvgElements(svgXml, Boxes()); })
        .then(QCoreApplication::instance(),
              [svgXml](SvgElements read) {
                  if (read.textsToMeasure.empty()) return QtFuture::makeReadyFuture(std::move(read));
                  return ProjectWorker::run(kWorkName, [svgXml, boxes = measureTexts(read.textsToMeasure)] {
                      return readSvgElements(svgXml, boxes);
                  });
              })
        .unwrap();
}

ElementPtr finishSvgElements(SvgElements read, QString* failure) {
    if (!read.element) {
        if (failure) *failure = read.failure;
        return nullptr;
    }
    for (auto& [image, picture] : read.pictures) {
        image->originalImage = picture;
        image->parseDataFromBean({.parseCacheData = true});
    }
    KXTextElement::layOutDeferred({read.element});
    return read.element;
}

ElementPtr createSvgElement(const QString& svgXml, QString* failure) {
    return finishSvgElements(readSvgElements(svgXml), failure);
}

}  // namespace kx::ImportSvg

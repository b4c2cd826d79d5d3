#include "project/import/import_svg.h"

#include <QXmlStreamReader>
#include <map>

#include "canvas/element/element_group_painter.h"
#include "canvas/vector/svg_decoder.h"
#include "foundation/geometry/path_ex.h"
#include "foundation/log/l.h"
#include "foundation/units/unit_num_ex.h"
#include "project/element/kx_image_element.h"
#include "project/io/kx_canvas_project.h"

namespace kx::ImportSvg {

namespace {

void setBounds(ElementBean& bean, const QRectF& b) {
    bean.left = UnitNumEx::toMmFromDp(b.left());
    bean.top = UnitNumEx::toMmFromDp(b.top());
    bean.width = UnitNumEx::toMmFromDp(b.width());
    bean.height = UnitNumEx::toMmFromDp(b.height());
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

ElementPtr createSvgElement(const QString& svgXml, QString* failure) {
    QList<ElementBean> records;
    std::map<QString, QByteArray> pictures;
    SvgListener listener;
    listener.onDrawElement = [&](const SvgDrawItem& item, const std::optional<QString>& pathData,
                                 const std::optional<SvgPaint>& paint, const std::optional<QRectF>& bounds) {
        ElementBean bean;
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
        records.append(bean);
    };
    const SvgDecodeResponse decoded = decodeSvgString(svgXml, listener);

    if (records.isEmpty()) {
        if (failure) {
            *failure = decoded.error.isEmpty() ? QStringLiteral("the SVG draws nothing")
                                               : QStringLiteral("the SVG cannot be read: ") + decoded.error;
        }
        return nullptr;
    }
    const auto elements = KXCanvasProject::parseElementBeanList(records);
    if (!elements) {
        if (failure) *failure = QStringLiteral("the SVG's items cannot be made into elements");
        return nullptr;
    }
    for (const auto& element : *elements) {
        auto* image = dynamic_cast<KXImageElement*>(element.get());
        if (!image || !image->elementBean()) continue;
        const auto found = pictures.find(image->elementBean()->uuid.value_or(QString()));
        QImage picture;
        if (found != pictures.end()) picture.loadFromData(found->second);
        if (picture.isNull()) {
            L::w(QStringLiteral("解析图片失败:") + image->elementBean()->uuid.value_or(QString()));
            continue;
        }
        image->originalImage = picture;
        image->parseDataFromBean({.parseCacheData = true});
    }
    ElementPtr result = ElementGroupPainter::createGroupIfNeed(*elements);
    if (!result) {
        if (failure) *failure = QStringLiteral("the SVG draws nothing");
        return nullptr;
    }

    QXmlStreamReader xml(svgXml);
    while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("svg")) {
        const auto attributes = xml.attributes();
        const auto width = svgLength(attributes.value(QLatin1String("width")).toString());
        const auto height = svgLength(attributes.value(QLatin1String("height")).toString());
        const auto bounds = result->elementsBounds();
        if (width && height && bounds && bounds->width() != 0 && bounds->height() != 0) {
            result->scaleElement(std::nullopt, *width / bounds->width(), *height / bounds->height());
        }
    }
    return result;
}

}  // namespace kx::ImportSvg

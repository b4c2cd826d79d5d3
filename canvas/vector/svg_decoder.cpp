/*
 * Turns SVG text into listener calls in two stages: an SvgDocument reads the text into a tree,
 * then an SvgWalker goes through that tree and reports to the listener. The first stage that fails
 * ends the decoding, and its error goes into the response. The other two functions stand apart
 * from this path, one rewriting text and one recording a resource through Qt's own SVG renderer.
 */
#include "canvas/vector/svg_decoder.h"

#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include "canvas/vector/svg_document.h"
#include "canvas/vector/svg_walker.h"
#include "foundation/util/image_ex.h"

namespace kx {

SvgDecodeResponse decodeSvgString(QStringView svgText, SvgListener& listener, const QString& localeName) {
    SvgDecodeResponse response;
    SvgDocument document;
    if (!document.read(svgText)) {
        response.error = document.error;
        return response;
    }
    SvgWalker walker(document, listener, localeName.isEmpty() ? QLocale().name() : localeName);
    const bool walked = walker.run();
    // Taken before the result of the walk is looked at, so a failed walk still reports the page
    // size the walker holds.
    response.pageSize = walker.pageSize;
    if (!walked) {
        response.error = walker.error;
        return response;
    }
    response.complete = true;
    return response;
}

QString delSVGUnit(const QString& svgText) {
    static const QRegularExpression pattern(QStringLiteral("stroke-width:(\\d+(\\.\\d+)?)(mm|in)"));
    QString out;
    qsizetype last = 0;
    for (auto it = pattern.globalMatch(svgText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(svgText).sliced(last, m.capturedStart() - last);
        // At 96 pixels to the inch, 0.5mm becomes 0.5 * 96 / 25.4, written as 1.88976377953, and
        // 2in becomes 192.
        const double value = m.captured(1).toDouble() * (m.captured(3) == u"mm" ? 96 / 25.4 : 96.0);
        out += QStringLiteral("stroke-width:") + QString::number(value, 'g', 12);
        last = m.capturedEnd();
    }
    out += QStringView(svgText).sliced(last);
    return out;
}

std::optional<QPicture> loadAssetSvgPicture(const QString& assetKey) {
    QSvgRenderer renderer(assetResourcePath(assetKey));
    if (!renderer.isValid()) return std::nullopt;
    // Recorded at the document's own size, and bounded by it rather than by what it draws, so an
    // icon with a margin keeps its margin when it is scaled into place.
    const QRect bounds(QPoint(), renderer.defaultSize());
    QPicture picture;
    QPainter painter(&picture);
    renderer.render(&painter, QRectF(bounds));
    painter.end();
    picture.setBoundingRect(bounds);
    return picture;
}

}  // namespace kx

/*
 * Collects what the decoder reports as numbered paths, paints, images, texts and text positions,
 * then turns each draw call into an element handed to onDrawElement. Paths, paints, texts and
 * positions are known by their index in the order they arrived, so each must be reported before a
 * call names it; images carry their own id. Draw calls return false for an unknown id and true
 * otherwise, even when no callback is set. Texts also depend on a running position and transform,
 * which position updates set and each drawn run moves on.
 */
#include "canvas/vector/svg_listener.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "canvas/vector/vector_number_text.h"
#include "foundation/util/ui_thread.h"

namespace kx {

namespace {

// Spaces go only between the values, so a command letter can follow the last number directly.
void appendNumbers(std::string& out, std::initializer_list<double> values) {
    bool first = true;
    for (double v : values) {
        if (!first) out += ' ';
        VectorNumberText::appendDouble(out, v);
        first = false;
    }
}

// The matrix is stored by columns: m[12] and m[13] hold the translation. With m[0] = 2, m[4] = 0
// and m[12] = 10, an x of 3 maps to 2 * 3 + 10 = 16.
QPointF map(const SvgMatrix4& m, QPointF p) {
    return {m[0] * p.x() + m[4] * p.y() + m[12], m[1] * p.x() + m[5] * p.y() + m[13]};
}

}  // namespace

// Single-line layout without a width limit. Fonts are measured at a fixed pixel size and scaled, so
// fractional sizes from scaled drawings keep their proportions; without a GUI application (no font
// database) a rough estimate stands in.
SvgTextBox measureSvgText(const SvgTextConfig& c) {
    SvgTextBox box;
    const double size = c.fontSize;
    // Written as a negation so that NaN is turned away along with zero and negative sizes.
    if (!(size > 0) || !std::isfinite(size)) return box;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Four characters at size 20 give a width of 40, a baseline of 16 and a height of 24.
        box.width = 0.5 * size * c.text.size();
        box.baseline = 0.8 * size;
        box.height = 1.2 * size;
        return box;
    }
    UiThread::check("an SVG text measured");
    constexpr int reference = 256;
    QFont font;
    if (c.fontFamily) font.setFamilies(c.fontFamily->split(u',', Qt::SkipEmptyParts));
    font.setPixelSize(reference);
    font.setWeight(QFont::Weight(std::clamp(c.fontWeight, 100, 900)));
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font);
    // A size of 20 gives 20 / 256 = 0.078125, by which all three measures shrink alike.
    const double scale = size / reference;
    box.width = metrics.horizontalAdvance(c.text) * scale;
    box.baseline = metrics.ascent() * scale;
    box.height = metrics.height() * scale;
    return box;
}

// The pointer leads into the paths vector and holds only until another path is added, so each
// segment call fetches it afresh. Without an open path it is null and the segment is ignored.
QPainterPath* SvgListener::current() {
    if (!currentPath) return nullptr;
    return &paths[size_t(*currentPath)];
}

void SvgListener::onPathStart(int fillRule) {
    QPainterPath path;
    path.setFillRule(fillRule == 1 ? Qt::OddEvenFill : Qt::WindingFill);
    paths.push_back(path);
    // Grows together with paths, so one index finds both the path and its text.
    pathStrings.emplace_back();
    currentPath = int(paths.size()) - 1;
}

void SvgListener::onPathMoveTo(double x, double y) {
    if (QPainterPath* path = current()) {
        path->moveTo(x, y);
        std::string& s = pathStrings[size_t(*currentPath)];
        s += 'M';
        appendNumbers(s, {x, y});
    }
}

void SvgListener::onPathLineTo(double x, double y) {
    if (QPainterPath* path = current()) {
        path->lineTo(x, y);
        std::string& s = pathStrings[size_t(*currentPath)];
        s += 'L';
        appendNumbers(s, {x, y});
    }
}

void SvgListener::onPathCubicTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (QPainterPath* path = current()) {
        path->cubicTo(x1, y1, x2, y2, x3, y3);
        std::string& s = pathStrings[size_t(*currentPath)];
        s += 'C';
        appendNumbers(s, {x1, y1, x2, y2, x3, y3});
    }
}

void SvgListener::onPathClose() {
    if (QPainterPath* path = current()) {
        path->closeSubpath();
        pathStrings[size_t(*currentPath)] += 'z';
    }
}

// Only closes the path to further segments; it stays stored for draw calls to name by its id.
void SvgListener::onPathFinished() {
    currentPath.reset();
}

void SvgListener::onPaint(int blendMode, quint32 color, int style, int /*shaderId*/, int cap, int join,
                          double miterLimit, double strokeWidth) {
    SvgPaint paint;
    paint.color = color;
    // Zero or a number beyond the last mode leaves the paint's initial blend mode in place. Cap,
    // join, miter limit and width below work the same way: only values that differ from the usual
    // ones are recorded, and only for strokes.
    if (blendMode > 0 && blendMode <= int(SvgBlendMode::luminosity))
        paint.blendMode = SvgBlendMode(blendMode);
    if (style == 1) {
        paint.style = SvgPaintStyle::stroke;
        if (cap == 1 || cap == 2) paint.strokeCap = SvgStrokeCap(cap);
        if (join == 1 || join == 2) paint.strokeJoin = SvgStrokeJoin(join);
        if (miterLimit != 4) paint.strokeMiterLimit = miterLimit;
        if (strokeWidth != 0) paint.strokeWidth = strokeWidth;
    }
    paints.push_back(paint);
}

bool SvgListener::onDrawPath(int pathId, int paintId, int /*patternId*/) {
    if (pathId < 0 || size_t(pathId) >= paths.size() || paintId < 0 || size_t(paintId) >= paints.size())
        return false;
    // A path goes out without a box, as its coordinates already place it.
    if (onDrawElement)
        onDrawElement(paths[size_t(pathId)], QString::fromLatin1(pathStrings[size_t(pathId)]),
                      paints[size_t(paintId)], std::nullopt);
    return true;
}

void SvgListener::onImage(int imageId, int /*format*/, const QByteArray& bytes) {
    images[imageId] = bytes;
}

bool SvgListener::onDrawImage(int imageId, double x, double y, double width, double height,
                              const std::optional<SvgMatrix4>& transform) {
    const auto it = images.find(imageId);
    if (it == images.end()) return false;
    QRectF box(QPointF(x, y), QPointF(x + width, y + height));
    if (transform) {
        const QPointF corners[] = {map(*transform, box.topLeft()), map(*transform, box.topRight()),
                                   map(*transform, box.bottomLeft()), map(*transform, box.bottomRight())};
        // The bounds of all four corners are needed because a turn or a mirroring changes which
        // corner lies leftmost or topmost. A box 10 wide and 20 high at the origin, turned by 90
        // degrees, spans x from -20 to 0 and y from 0 to 10.
        double l = corners[0].x(), r = l, t = corners[0].y(), b = t;
        for (const QPointF& c : corners) {
            l = std::min(l, c.x());
            r = std::max(r, c.x());
            t = std::min(t, c.y());
            b = std::max(b, c.y());
        }
        box = QRectF(QPointF(l, t), QPointF(r, b));
    }
    if (onDrawElement) onDrawElement(it->second, std::nullopt, std::nullopt, box);
    return true;
}

void SvgListener::onTextConfig(const QString& text, const std::optional<QString>& fontFamily, double fontSize,
                               double xAnchorMultiplier, int weightIndex, int decoration, int decorationStyle,
                               quint32 decorationColor) {
    SvgTextConfig c;
    c.text = text;
    c.fontFamily = fontFamily;
    c.fontSize = fontSize;
    c.xAnchorMultiplier = xAnchorMultiplier;
    // Index 3 becomes weight 400; indices outside 0 to 8 are pulled to 100 or 900.
    c.fontWeight = (std::clamp(weightIndex, 0, 8) + 1) * 100;
    c.decoration = decoration & (svgUnderline | svgOverline | svgLineThrough);
    c.decorationStyle = SvgTextDecorationStyle(std::clamp(decorationStyle, 0, 4));
    c.decorationColor = decorationColor;
    textConfigs.push_back(c);
}

void SvgListener::onTextPosition(const SvgTextPosition& position) {
    textPositions.push_back(position);
}

bool SvgListener::onUpdateTextPosition(int positionId) {
    if (positionId < 0 || size_t(positionId) >= textPositions.size()) return false;
    const SvgTextPosition& p = textPositions[size_t(positionId)];
    // The order matters: the reset comes first, then absolute values, then offsets on top of them.
    // A reset with x = 10 and dx = 5 ends at 15, while dx alone moves on from where the last run
    // stopped.
    if (p.reset) {
        textX = 0;
        textY = 0;
    }
    if (p.x) textX = *p.x;
    if (p.y) textY = *p.y;
    if (p.dx) textX = textX.value_or(0) + *p.dx;
    if (p.dy) textY += *p.dy;
    // Replaced even when the position has no transform, so an earlier one does not linger.
    textTransform = p.transform;
    return true;
}

bool SvgListener::onDrawText(int textId, std::optional<int> fillId, std::optional<int> strokeId,
                             std::optional<int> /*patternId*/) {
    if (textId < 0 || size_t(textId) >= textConfigs.size()) return false;
    // Both ids are checked before anything is delivered, so a bad stroke id cannot leave the fill
    // drawn alone.
    for (const auto& id : {fillId, strokeId})
        if (id && (*id < 0 || size_t(*id) >= paints.size())) return false;
    const SvgTextConfig& c = textConfigs[size_t(textId)];
    const double x = textX.value_or(0);
    const double y = textY;
    // The text is laid out at the size its transform gives it, the root's page included, so a drawing
    // scaled by its view box or a transform keeps its texts' sizes; under a stretch or a skew the size
    // takes the transform's uniform part, as a stroke's width does. The anchor and the run's advance
    // stay in the text's own units.
    const double scale = textTransform ? std::sqrt(std::fabs((*textTransform)[0] * (*textTransform)[5] -
                                                             (*textTransform)[1] * (*textTransform)[4]))
                                       : 1.0;
    SvgTextConfig shown = c;
    // A transform scaling by 2 across and 8 down has a scale of sqrt(16) = 4, so a size of 10 is
    // laid out at 40.
    shown.fontSize = c.fontSize * scale;
    double lastWidth = 0;
    for (const auto& id : {fillId, strokeId}) {
        if (!id) continue;
        // Checked ahead of the division by scale below; the text is measured at its own size
        // instead.
        if (!(scale > 0) || !std::isfinite(shown.fontSize)) {
            // Flattened, or grown beyond what a size holds, the text shows nothing, but the next run
            // still starts after it.
            lastWidth = (measureText ? measureText(c) : measureSvgText(c)).width;
            continue;
        }
        const SvgTextBox box = measureText ? measureText(shown) : measureSvgText(shown);
        // Back in the text's units: a box 80 wide at scale 4 counts as 20, so with x = 100 and a
        // multiplier of 0.5 the run starts at 90.
        const double width = box.width / scale;
        // The run's start on its baseline is where the transform puts it; the box stands on it.
        QPointF start(x - width * c.xAnchorMultiplier, y);
        if (textTransform) start = map(*textTransform, start);
        const QPointF topLeft(start.x(), start.y() - box.baseline);
        // Assigned, not added, as fill and stroke cover the same run and it advances once.
        lastWidth = width;
        if (onDrawElement)
            onDrawElement(shown, std::nullopt, paints[size_t(*id)],
                          QRectF(topLeft, QSizeF(box.width, box.height)));
    }
    // With neither a fill nor a stroke the width is still 0 and the position stays at x.
    textX = x + lastWidth;
    return true;
}

}  // namespace kx

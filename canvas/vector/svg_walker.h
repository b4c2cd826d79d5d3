#pragma once

#include <QSizeF>
#include <QString>
#include <QTransform>
#include <vector>

#include "canvas/vector/svg_attribute_parsers.h"
#include "canvas/vector/svg_document.h"
#include "canvas/vector/svg_style_sheet.h"

namespace kx {

class SvgListener;
struct SvgPathCommand;

// Replays an SVG element tree as drawing instructions into a listener: shapes as path data of moves,
// lines, cubics and closes on the root's page in logical pixels, with their fill and stroke paints;
// text runs with their settings and positions; embedded images with their boxes. References stay
// inside the document and every expansion is bounded.
class SvgWalker {
public:
    // Bounds against documents that expand far beyond their size through <use>.
    static constexpr int kMaxUseDepth = 16;
    static constexpr qint64 kMaxDrawnItems = 200000;
    static constexpr qint64 kMaxPathSegments = 4000000;

    // `localeName` ("en_US") picks the alternatives of <switch> by their systemLanguage.
    SvgWalker(const SvgDocument& document, SvgListener& listener, const QString& localeName);

    // False with `error` set when the listener refused an instruction or a bound was passed.
    bool run();
    QString error;
    // The root's page in logical pixels, known once run has begun.
    QSizeF pageSize;

    struct Style;

private:
    struct RootPage {
        double documentWidth = 0;  // in the document's pixels: what the root's percentages are of
        double documentHeight = 0;
        QSizeF size;  // in logical pixels
        QTransform transform;
    };
    RootPage rootPage(const SvgNode& root, double fontSize) const;
    void walk(int index, const Style& parent, const QTransform& ctm, int useDepth);
    void walkChildren(int index, const Style& style, const QTransform& ctm, int useDepth);
    void walkUse(const SvgNode& node, const Style& style, const QTransform& ctm, int useDepth);
    void drawShape(const SvgNode& node, const Style& style, const QTransform& ctm);
    void drawText(int index, const Style& style, const QTransform& ctm);
    void drawTextChildren(int index, const Style& style, const QTransform& ctm, int lastRun,
                          bool& spaceBefore);
    void drawImage(const SvgNode& node, const Style& style, const QTransform& ctm);
    void walkSwitch(const SvgNode& node, const Style& style, const QTransform& ctm, int useDepth);
    void walkViewport(int index, const Style& style, const QTransform& ctm, double width, double height,
                      int useDepth);
    // False, with nothing emitted, when a point is beyond the instructions' numbers.
    bool emitPath(const std::vector<SvgPathCommand>& commands, const QTransform& ctm, bool evenOdd);
    Style computeStyle(int index, const Style& parent) const;
    SvgPaintSpec resolvePaint(const SvgPaintValue& value) const;
    QTransform viewportTransform(const SvgNode& node, double width, double height) const;
    void setViewport(const SvgNode& node, double width, double height);
    bool fail(const QString& message);
    bool countItem();

    const SvgDocument& doc_;
    SvgListener& listener_;
    SvgStyleSheet sheet_;
    QString localeName_;
    QList<int> useStack_;
    int paths_ = 0;
    int paints_ = 0;
    int texts_ = 0;
    int positions_ = 0;
    int images_ = 0;
    qint64 items_ = 0;
    qint64 segments_ = 0;
    // The nearest viewport's size in its own user units: what percentages are of.
    double viewportWidth_ = 0;
    double viewportHeight_ = 0;
    bool failed_ = false;
    std::vector<QPointF> mapped_;
};

}  // namespace kx

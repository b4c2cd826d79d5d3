#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringView>

namespace kx {

// Receives path data reduced to absolute moves, lines, cubics and closes: quadratics become cubics,
// arcs become cubics of at most a quarter turn, H/V become lines.
class SvgPathSink {
public:
    virtual ~SvgPathSink() = default;
    virtual void moveTo(QPointF p) = 0;
    virtual void lineTo(QPointF p) = 0;
    virtual void cubicTo(QPointF c1, QPointF c2, QPointF p) = 0;
    virtual void close() = 0;
};

// SVG path data (all commands, absolute and relative). Malformed data stops the parse: everything
// before the fault is delivered and false is returned.
class SvgPathDataParser {
public:
    static bool parse(QStringView data, SvgPathSink& sink);
};

// Reads one SVG number (sign, digits, point, exponent) at `pos`, moving `pos` past it. False, with `pos`
// unchanged, when no finite number starts there.
bool readSvgNumber(QStringView text, qsizetype& pos, double& out);

// Adds every elliptical arc of the SVG arc command as cubic segments from `from` to `to`.
void appendSvgArc(SvgPathSink& sink, QPointF from, double rx, double ry, double xAxisRotationDegrees,
                  bool largeArc, bool sweep, QPointF to);

namespace SvgStringEx {
// The path described by the data (non-zero fill); as much as could be read for malformed data.
QPainterPath toUiPath(QStringView pathData);
}  // namespace SvgStringEx

}  // namespace kx

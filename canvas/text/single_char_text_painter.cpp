/*
 * Places text one character at a time, in rows or, when vertical, in columns, and can bend the
 * result onto an arc. Layout fills the cell list, the size pass derives line extents and bounds
 * from it, and the offset pass aligns each line within those bounds, so they must run in that
 * order. Bending comes last, turning flat positions into one matrix a cell and replacing the
 * bounds.
 */
#include "canvas/text/single_char_text_painter.h"

#include <QTextBoundaryFinder>
#include <cmath>
#include <numbers>

#include "foundation/geometry/geometry_num_ex.h"
#include "foundation/geometry/matrix4_ex.h"
#include "foundation/geometry/rect_ex.h"
#include "foundation/paint/canvas_ex.h"

namespace kx {

std::vector<QString> SingleCharTextPainter::splitCharacters(const QString& line) {
    std::vector<QString> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) out.push_back(line.mid(start, end - start));
        start = end;
    }
    return out;
}

void SingleCharTextPainter::initPainter() {
    layoutCharacters();
    measureCharTextPainterSize();
    measureCharTextPainterOffset();
    laidOut_ = true;
}

void SingleCharTextPainter::layoutCharacters() {
    // Without text the list ends up empty but set, so the measuring passes can dereference it.
    std::vector<std::vector<CharTextPainter>> lines;
    if (text) {
        const bool vertical = orientation == 1;
        const double spacing = letterSpacing.value_or(0);
        const auto reference = createBaseTextPainter(QStringLiteral("中"));
        double x = 0;
        double y = 0;
        for (const QString& lineText : text->split(QLatin1Char('\n'))) {
            if (vertical) {
                y = 0;
            } else {
                x = 0;
            }
            std::vector<CharTextPainter> cells;
            const auto characters = splitCharacters(lineText);
            if (characters.empty()) {
                // An empty line takes one cell without a layout, sized like the reference
                // character, so it keeps its room among the lines while painting skips it.
                CharTextPainter cell;
                cell.charRect = QRectF(x, y, reference->width(), reference->height());
                cells.push_back(cell);
            }
            for (const QString& character : characters) {
                CharTextPainter cell;
                cell.textLayout = createBaseTextPainter(character);
                cell.charRect = QRectF(x, y, cell.textLayout->width(), cell.textLayout->height());
                // Spacing follows each cell, but lines are measured between their outer cell
                // edges, so the last one adds nothing: widths 10 and 12 with spacing 2 give 24.
                if (vertical) {
                    y += spacing + cell.charRect.height();
                } else {
                    x += spacing + cell.charRect.width();
                }
                cells.push_back(cell);
            }
            double extent = 0;
            for (const auto& cell : cells) {
                extent = std::max(extent, vertical ? cell.charRect.width() : cell.charRect.height());
            }
            if (vertical) {
                x += extent;
            } else {
                y += extent;
            }
            lines.push_back(std::move(cells));
        }
    }
    charPainterList = std::move(lines);
}

void SingleCharTextPainter::measureCharTextPainterSize() {
    const double e = italicExtra();
    const bool vertical = orientation == 1;
    double width = 0;
    double height = 0;
    std::optional<double> minStart;
    std::optional<double> maxEnd;
    for (auto& line : *charPainterList) {
        if (line.empty()) continue;
        double lineWidth = 0;
        double lineHeight = 0;
        if (vertical) {
            lineHeight = line.back().charRect.bottom() - line.front().charRect.top();
            for (const auto& cell : line) lineWidth = std::max(lineWidth, cell.charRect.width() + e);
            height = std::max(height, lineHeight);
        } else {
            lineWidth = line.back().charRect.right() - line.front().charRect.left() + e;
            for (const auto& cell : line) lineHeight = std::max(lineHeight, cell.charRect.height());
            width = std::max(width, lineWidth);
        }
        for (auto& cell : line) {
            cell.lineWidth = lineWidth;
            cell.lineHeight = lineHeight;
            const double start = vertical ? cell.charRect.left() : cell.charRect.top();
            const double end = vertical ? cell.charRect.right() : cell.charRect.bottom();
            minStart = minStart ? std::min(*minStart, start) : start;
            maxEnd = maxEnd ? std::max(*maxEnd, end) : end;
        }
    }
    if (!minStart) {
        bounds = QRectF();
        return;
    }
    if (vertical) {
        // The slant allowance is added once to the whole span, not once a column.
        width = *maxEnd - *minStart + e;
    } else {
        height = *maxEnd - *minStart;
    }
    bounds = QRectF(0, 0, width, height);
}

void SingleCharTextPainter::measureCharTextPainterOffset() {
    const bool vertical = orientation == 1;
    const bool centre = textAlign == TextAlign::center;
    const bool toEnd = textAlign == TextAlign::right || textAlign == TextAlign::end;
    // A line of 60 in bounds of 100 leaves 40: centred text shifts by 20, right or end by 40,
    // other alignments, justify included, by 0.
    for (auto& line : *charPainterList) {
        for (auto& cell : line) {
            if (vertical) {
                const double dx = (cell.lineWidth - cell.charRect.width()) / 2;
                const double rest = bounds.height() - cell.lineHeight;
                cell.offset = QPointF(dx, centre ? rest / 2 : toEnd ? rest : 0);
            } else {
                const double dy = (cell.lineHeight - cell.charRect.height()) / 2;
                const double rest = bounds.width() - cell.lineWidth;
                cell.offset = QPointF(centre ? rest / 2 : toEnd ? rest : 0, dy);
            }
        }
    }
}

void SingleCharTextPainter::painterText(QPainter& canvas, const QPointF& offset) {
    if (!laidOut_) initPainter();
    CanvasEx::withTranslate(canvas, offset.x() - bounds.left(), offset.y() - bounds.top(), [&](QPainter& c) {
        for (const auto& line : *charPainterList) {
            for (const auto& cell : line) {
                if (!cell.textLayout) continue;
                CanvasEx::withMatrix(c, cell.matrix, [&](QPainter& inner) {
                    // A bent cell's matrix already holds its position, so adding the offset here
                    // would count it twice.
                    cell.textLayout->paint(inner,
                                           cell.isCurve ? QPointF() : cell.charRect.topLeft() + cell.offset);
                });
            }
        }
    });
}

void SingleCurveCharTextPainter::initPainter() {
    // The curve is computed from flat bounds and offsets, which this call rebuilds even after an
    // earlier bend.
    SingleCharTextPainter::initPainter();
    measureCharTextCurvature();
}

// Treats the bounds' width as the arc left after whole turns: 100 wide at 90 degrees gives 400.
// Whole turns take the width itself, which avoids dividing by zero. The result holds for flat
// bounds, before bending replaces them.
double SingleCurveCharTextPainter::curvePerimeter() const {
    const double a = std::fmod(std::abs(curvature), 360.0);
    return a != 0 ? bounds.width() / a * 360 : bounds.width();
}

// Puts the centre below the text for a positive curvature, so the circle touches the box's bottom
// edge, and above it for a negative one, touching the top edge. A 100 by 20 box at 90 degrees has
// a radius of about 63.7 and its centre at (50, 83.7).
QPointF SingleCurveCharTextPainter::curveRefCenter() const {
    const double rho = curvePerimeter() / (2 * std::numbers::pi);
    return curvature >= 0 ? QPointF(bounds.width() / 2, bounds.height() + rho)
                          : QPointF(bounds.width() / 2, -rho);
}

double SingleCurveCharTextPainter::curveStartAngle() const {
    const double s = NumEx::jdm(std::abs(curvature));
    return curvature >= 0 ? std::max(-270.0, -90 - s / 2) : std::min(270.0, 90 + s / 2);
}

void SingleCurveCharTextPainter::measureCharTextCurvature() {
    if (!charPainterList || curvature == 0) return;
    bool any = false;
    for (const auto& line : *charPainterList) any = any || !line.empty();
    if (!any) return;
    const QPointF c = curveRefCenter();
    const double a0 = curveStartAngle();
    const double w = bounds.width();
    const double sweep = NumEx::jdm(curvature);
    const double base = curvature >= 0 ? -90 : 90;
    std::optional<QRectF> united;
    for (auto& line : *charPainterList) {
        for (auto& cell : line) {
            cell.isCurve = true;
            const QRectF flat = cell.charRect;
            cell.charRect = QRectF(0, 0, flat.width(), flat.height());
            const Matrix4 t = Matrix4::translation(c.x() - flat.width() / 2, flat.top() + cell.offset.y());
            // The cell's middle, not its left edge, picks the angle. With a width of 100, a sweep
            // of 90 and a start of -135, a middle at 50 gives -90, no turn, and one at 10 gives
            // -126, a turn of -36.
            const double phi =
                w != 0 ? a0 + sweep / w * (flat.left() + cell.offset.x() + flat.width() / 2) : a0;
            const double turn = phi - base;
            // The cell is first moved in line with the centre, then turned about it; the reverse
            // order would shift it off the circle.
            cell.matrix = std::fmod(turn, 360.0) == 0 ? t : createRotateMatrix(c, NumEx::toRadians(turn)) * t;
            cell.paintRect = cell.matrix->mapRect(cell.charRect);
            united = united ? RectEx::expandToInclude(*united, cell.paintRect) : cell.paintRect;
        }
    }
    bounds = *united;
    // Kept relative to the new bounds' corner, the point that painterText places at its offset.
    curveCenter = c - united->topLeft();
}

}  // namespace kx

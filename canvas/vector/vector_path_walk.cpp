/*
 * Walks painter paths at even distances along their contours. eachPathMetrics gathers the elements
 * of one contour into straight pieces and chords of curves, each knowing the distance at which it
 * starts; when the contour ends, walkContour steps through the pieces and reports the samples.
 * Lengths come from the chords, while positions and headings on a curve come from the cubic
 * itself. Only pieces with a finite length above zero are stored, and the stepping relies on that.
 */
#include "canvas/vector/vector_path_walk.h"

#include <array>
#include <cmath>
#include <vector>

namespace kx::VectorPathWalk {

namespace {

// Curves are measured on chords this close to them (logical pixels); positions and headings come from
// the curve itself at the chord's interpolated parameter.
constexpr double kFlatness = 0.01;

// Pieces are stored in contour order, each starting at the distance where the one before it ended.
// For a chord, t0 and t1 are the curve parameters at its two ends.
struct Piece {
    QPointF p0;
    QPointF p1;
    double start;  // distance along the contour where the piece starts
    double length;
    int curve;  // index into curves, or -1 for a straight piece
    double t0;
    double t1;
};

struct Contour {
    std::vector<Piece> pieces;
    std::vector<std::array<QPointF, 4>> curves;
    double length = 0;
    bool closed = false;
};

QPointF cubicPoint(const std::array<QPointF, 4>& c, double t) {
    const double u = 1 - t;
    return u * u * u * c[0] + 3 * u * u * t * c[1] + 3 * u * t * t * c[2] + t * t * t * c[3];
}

QPointF cubicDerivative(const std::array<QPointF, 4>& c, double t) {
    const double u = 1 - t;
    QPointF d = 3 * u * u * (c[1] - c[0]) + 6 * u * t * (c[2] - c[1]) + 3 * t * t * (c[3] - c[2]);
    // A derivative that vanishes at a cusp or a collapsed control point: head along the chord.
    if (std::hypot(d.x(), d.y()) < 1e-12) d = c[3] - c[0];
    return d;
}

void addLine(Contour& contour, QPointF from, QPointF to) {
    const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
    // The negated test also catches NaN. A piece of zero length would make walkContour divide by
    // zero.
    if (!(length > 0) || !std::isfinite(length)) return;
    contour.pieces.push_back({from, to, contour.length, length, -1, 0, 1});
    contour.length += length;
}

void addCubic(Contour& contour, const std::array<QPointF, 4>& c) {
    // Chords of n equal parameter steps deviate at most (3/4)·max|second difference|/n² from the curve.
    const QPointF d1 = c[0] - 2 * c[1] + c[2];
    const QPointF d2 = c[1] - 2 * c[2] + c[3];
    const double m = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
    // A second difference of 10 gives sqrt(0.75 · 10 / 0.01) ≈ 27.4, so 28 chords; evenly spaced
    // control points on a line give 0 and still get one chord.
    const int n = std::clamp(int(std::ceil(std::sqrt(0.75 * m / kFlatness))), 1, 1 << 16);
    const int index = int(contour.curves.size());
    contour.curves.push_back(c);
    QPointF previous = c[0];
    for (int k = 1; k <= n; ++k) {
        const double t = double(k) / n;
        const QPointF p = k == n ? c[3] : cubicPoint(c, t);
        const double length = std::hypot(p.x() - previous.x(), p.y() - previous.y());
        if (length > 0 && std::isfinite(length)) {
            contour.pieces.push_back({previous, p, contour.length, length, index, double(k - 1) / n, t});
            contour.length += length;
        }
        previous = p;
    }
}

double headingOf(QPointF v) {
    // Page y grows downwards, so the minus makes a counterclockwise turn on screen positive.
    // Heading right gives −0, which the next line turns into plain 0.
    const double angle = -std::atan2(v.y(), v.x());
    return angle == 0 ? 0.0 : angle;
}

// Needs a contour with length, and so at least one piece. With length 1 and step 0.4 the samples
// lie at 0, 0.4, 0.8 and 1.
void walkContour(const Contour& contour, int number, const SampleAction& action, double step) {
    const double total = contour.length;
    size_t piece = 0;
    double s = 0;
    for (int j = 0;; ++j) {
        // The distance never decreases, so the piece index only moves forward and the walk stays
        // linear. A sample exactly on a joint stays with the earlier piece and takes the heading
        // that leads into the corner.
        while (piece + 1 < contour.pieces.size() &&
               contour.pieces[piece].start + contour.pieces[piece].length < s)
            ++piece;
        const Piece& p = contour.pieces[piece];
        const double f = std::clamp((s - p.start) / p.length, 0.0, 1.0);
        QPointF position;
        QPointF direction;
        if (p.curve < 0) {
            position = p.p0 + f * (p.p1 - p.p0);
            direction = p.p1 - p.p0;
        } else {
            const auto& c = contour.curves[size_t(p.curve)];
            const double t = p.t0 + f * (p.t1 - p.t0);
            position = cubicPoint(c, t);
            direction = cubicDerivative(c, t);
        }
        action(j, s / total, number, position, headingOf(direction), contour.closed);
        // Tested after the report, so the end itself is sampled once, with a ratio of exactly 1.
        if (s >= total) break;
        s += step;
        if (s > total) s = total;
    }
}

}  // namespace

void eachPathMetrics(const QPainterPath& path, const SampleAction& action, double step) {
    if (!(step > 0)) return;
    int number = 0;
    Contour contour;
    QPointF start;
    QPointF current;
    auto finish = [&] {
        if (contour.length > 0 && std::isfinite(contour.length)) {
            // A painter path has no close element: closing it adds a line back to the start, so a
            // contour counts as closed when its end meets its start. The number rises only for
            // contours that are reported, which leaves no gaps.
            contour.closed = current == start;
            walkContour(contour, number++, action, step);
        }
        contour = Contour();
    };
    const int count = path.elementCount();
    for (int k = 0; k < count; ++k) {
        const QPainterPath::Element e = path.elementAt(k);
        const QPointF p(e.x, e.y);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                // The contour gathered so far must be reported before start and current are
                // overwritten, as its closed test reads both.
                finish();
                start = current = p;
                break;
            case QPainterPath::LineToElement:
                addLine(contour, current, p);
                current = p;
                break;
            case QPainterPath::CurveToElement: {
                // A curve takes three elements. If the last two are missing the walk ends, and the
                // contour being gathered is not reported.
                if (k + 2 >= count) return;
                const QPainterPath::Element e2 = path.elementAt(k + 1);
                const QPainterPath::Element e3 = path.elementAt(k + 2);
                const std::array<QPointF, 4> c{current, p, QPointF(e2.x, e2.y), QPointF(e3.x, e3.y)};
                addCubic(contour, c);
                current = c[3];
                k += 2;
                break;
            }
            default:
                break;
        }
    }
    finish();
}

}  // namespace kx::VectorPathWalk

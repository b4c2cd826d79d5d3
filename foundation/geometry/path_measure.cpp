/*
 * Measures paths by arc length. The PathMeasure constructor walks the path's elements and turns
 * each contour into a table of straight pieces whose ends carry the distance covered so far, with
 * curves cut into chords according to the tolerance. Lookups then find the piece holding a
 * distance, by binary search or by a cursor that moves along, and both finish in tangentIn, which
 * interpolates within the piece. A cursor points at its contour, which must outlive it.
 */
#include "foundation/geometry/path_measure.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

double norm(const QPointF& v) {
    return std::hypot(v.x(), v.y());
}

QPointF cubicPoint(const std::array<QPointF, 4>& c, double t) {
    const double u = 1 - t;
    return u * u * u * c[0] + 3 * u * u * t * c[1] + 3 * u * t * t * c[2] + t * t * t * c[3];
}

QPointF cubicDerivative(const std::array<QPointF, 4>& c, double t) {
    const double u = 1 - t;
    return 3 * u * u * (c[1] - c[0]) + 6 * u * t * (c[2] - c[1]) + 3 * t * t * (c[3] - c[2]);
}

// Chords needed so that a uniform split of the cubic stays within tolerance of it (Wang's bound).
int chordCount(const std::array<QPointF, 4>& c, double tolerance) {
    // The second differences of the control points bound how far the cubic bends away from its
    // chords. For (0,0), (0,3), (4,3), (4,0) both have length 5, so tolerance 0.01 gives sqrt(0.75
    // * 5 / 0.01) = 19.4, rounded up to 20 chords.
    const QPointF d1 = c[0] - 2 * c[1] + c[2];
    const QPointF d2 = c[1] - 2 * c[2] + c[3];
    const double m = std::max(norm(d1), norm(d2));
    const double n = std::ceil(std::sqrt(0.75 * m / tolerance));
    // Written negated so that NaN takes this branch too, along with a straight, evenly spaced
    // cubic whose count is 0.
    if (!(n >= 1)) return 1;
    // The cap bounds the table and keeps an infinite count from reaching the int conversion.
    return int(std::min(n, 4096.0));
}

// Pieces the contour starting after element `from` will need, so its table is allocated once.
std::size_t pieceEstimate(const QPainterPath& path, int from, double tolerance) {
    std::size_t n = 0;
    QPointF last = from > 0 ? QPointF(path.elementAt(from - 1)) : QPointF();
    const int count = path.elementCount();
    for (int i = from; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) break;
        if (e.type == QPainterPath::LineToElement) {
            ++n;
            last = e;
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < count) {
            const std::array<QPointF, 4> c{last, QPointF(e), QPointF(path.elementAt(i + 1)),
                                           QPointF(path.elementAt(i + 2))};
            // Counts with the same function as the constructor; pieces dropped there for having no
            // length only leave spare capacity.
            n += std::size_t(chordCount(c, tolerance));
            last = c[3];
            i += 2;
        }
    }
    return n;
}

}  // namespace

double PathTangent::angle() const {
    const double a = -std::atan2(vector.y(), vector.x());
    // Heading right gives atan2 = 0, which the minus sign turns into -0; this answers plain 0.
    return a == 0 ? 0.0 : a;
}

PathTangent ContourMeasure::tangentIn(std::size_t index, double distance) const {
    const Piece& piece = pieces_[index];
    const double start = index == 0 ? 0.0 : pieces_[index - 1].end;
    const QPointF p0 = index == 0 ? start_ : pieces_[index - 1].p1;
    const double span = piece.end - start;
    const double f = span > 0 ? std::clamp((distance - start) / span, 0.0, 1.0) : 0.0;
    const QPointF chord = piece.p1 - p0;
    if (piece.curve < 0) {
        // The division holds because addPiece stores no piece of zero length.
        return {p0 + f * chord, chord / norm(chord)};
    }
    const auto& c = curves_[piece.curve];
    // The parameter is taken as linear within the chord: halfway along a piece from t 0.25 to 0.5
    // gives 0.375.
    const double t = piece.t0 + f * (piece.t1 - piece.t0);
    // The stored ends are returned as they are, so neighbouring pieces meet without rounding gaps.
    const QPointF position = f == 0 ? p0 : f == 1 ? piece.p1 : cubicPoint(c, t);
    QPointF v = cubicDerivative(c, t);
    // Control points on the end points leave no derivative there; the chord still points the way.
    const double len = norm(v);
    return {position, len > 1e-12 ? v / len : chord / norm(chord)};
}

std::optional<PathTangent> ContourMeasure::tangentAt(double distance) const {
    if (std::isnan(distance) || pieces_.empty()) return std::nullopt;
    distance = std::clamp(distance, 0.0, length_);
    // Finds the first piece ending at or after the distance, so a joint belongs to the piece
    // before it.
    auto it = std::lower_bound(pieces_.begin(), pieces_.end(), distance,
                               [](const Piece& p, double d) { return p.end < d; });
    if (it == pieces_.end()) --it;
    return tangentIn(std::size_t(it - pieces_.begin()), distance);
}

std::optional<PathTangent> ContourMeasure::Cursor::tangentAt(double distance) {
    const auto& pieces = contour_->pieces_;
    if (std::isnan(distance) || pieces.empty()) return std::nullopt;
    distance = std::clamp(distance, 0.0, contour_->length_);
    // The scan below only moves forward, so a smaller distance restarts it from the first piece.
    if (piece_ > 0 && distance < pieces[piece_ - 1].end) piece_ = 0;  // went backwards
    while (piece_ + 1 < pieces.size() && pieces[piece_].end < distance) ++piece_;
    return contour_->tangentIn(piece_, distance);
}

PathMeasure::PathMeasure(const QPainterPath& path, double tolerance) {
    if (!(tolerance > 0)) tolerance = 0.01;
    ContourMeasure current;
    QPointF first, last;
    bool open = false;

    const auto addPiece = [&](const QPointF& from, const QPointF& to, int curve, double t0, double t1) {
        const double len = norm(to - from);
        if (!(len > 0)) return;  // zero-length (or broken) pieces carry no direction
        current.pieces_.push_back({current.length_ + len, to, curve, t0, t1});
        current.length_ += len;
    };
    const auto finish = [&] {
        if (open && current.length_ > 0) {
            // QPointF compares with a small tolerance, so an end that misses the start by rounding
            // can still count as closed.
            current.closed_ = last == first;
            contours_.push_back(std::move(current));
        }
        // The next contour must start with length 0 and empty tables, whether the old one was
        // moved away or left out.
        current = ContourMeasure();
        open = false;
    };

    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                finish();
                first = last = e;
                current.start_ = first;
                current.pieces_.reserve(pieceEstimate(path, i + 1, tolerance));
                open = true;
                break;
            case QPainterPath::LineToElement:
                addPiece(last, e, -1, 0, 1);
                last = e;
                break;
            case QPainterPath::CurveToElement: {
                if (i + 2 >= count) {
                    // A curve lacking its two data elements ends the walk; what was measured
                    // before it is still kept by the last finish().
                    i = count;
                    break;
                }
                const std::array<QPointF, 4> c{last, QPointF(e), QPointF(path.elementAt(i + 1)),
                                               QPointF(path.elementAt(i + 2))};
                i += 2;
                const int index = int(current.curves_.size());
                current.curves_.push_back(c);
                const int n = chordCount(c, tolerance);
                QPointF from = c[0];
                for (int k = 1; k <= n; ++k) {
                    const double t = double(k) / n;
                    // Ending on the control point itself avoids rounding at t = 1 and keeps the
                    // next segment joined, since a piece takes its start from its predecessor.
                    const QPointF to = k == n ? c[3] : cubicPoint(c, t);
                    addPiece(from, to, index, double(k - 1) / n, t);
                    from = to;
                }
                last = c[3];
                break;
            }
            case QPainterPath::CurveToDataElement:
                break;  // consumed with its curve
        }
    }
    // No move follows the last contour, so it is stored here.
    finish();
}

}  // namespace kx

#pragma once

#include <QPainterPath>
#include <QPointF>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace kx {

struct PathTangent {
    QPointF position;
    QPointF vector;  // unit length along the direction of travel

    // −atan2(vy, vx): 0 heading right, −π/2 heading down the y-down plane; never −0.
    double angle() const;
};

// Arc-length measure of one contour: its lines as they are and its curves flattened into a
// table of short chords that remember their curve parameters, so positions and tangents come
// from the curve itself.
class ContourMeasure {
public:
    double length() const { return length_; }
    // Whether the contour ends where it started (QPainterPath keeps no separate close mark).
    bool isClosed() const { return closed_; }

    // Position and tangent at a distance along the contour, clamped to [0, length]; none for a
    // distance that is not a number. O(log n).
    std::optional<PathTangent> tangentAt(double distance) const;

    // Walks forward through the contour for distances that never decrease, in amortised
    // constant time per call.
    class Cursor {
    public:
        explicit Cursor(const ContourMeasure& contour) : contour_(&contour) {}
        std::optional<PathTangent> tangentAt(double distance);

    private:
        const ContourMeasure* contour_;
        std::size_t piece_ = 0;
    };

private:
    friend class PathMeasure;

    // A piece starts where the one before it ends (the first at start_), which keeps the table
    // small: long outlines hold hundreds of thousands of pieces.
    struct Piece {
        double end;  // distance along the contour where the piece ends
        QPointF p1;
        int curve;  // index into curves_, or −1 for a straight piece
        double t0, t1;
    };

    PathTangent tangentIn(std::size_t index, double distance) const;

    QPointF start_;
    std::vector<Piece> pieces_;
    std::vector<std::array<QPointF, 4>> curves_;
    double length_ = 0;
    bool closed_ = false;
};

// The contours of a path with a length, in path order; a contour of zero length is left out.
class PathMeasure {
public:
    // tolerance: the largest distance, in path units, between a curve and the chords that
    // measure it.
    explicit PathMeasure(const QPainterPath& path, double tolerance = 0.01);

    const std::vector<ContourMeasure>& contours() const { return contours_; }

private:
    std::vector<ContourMeasure> contours_;
};

}  // namespace kx

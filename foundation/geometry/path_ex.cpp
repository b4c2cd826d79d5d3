/*
 * Path helpers: bounds and overlap tests, mapping through a matrix, fitting to the origin, and
 * sampling along the length. The fit takes one common bounding box for a whole list and maps each
 * path through one matrix, so the paths keep their places relative to one another; a single path
 * goes through it as a list of one. Sampling hands the path to PathMeasure and walks each contour
 * with a forward cursor.
 */
#include "foundation/geometry/path_ex.h"

#include <cmath>

#include "foundation/geometry/geometry_num_ex.h"
#include "foundation/geometry/matrix4_ex.h"
#include "foundation/geometry/path_measure.h"
#include "foundation/geometry/rect_ex.h"

namespace kx {

namespace PathEx {

QRectF getExactBounds(const QPainterPath& path) {
    return path.boundingRect();
}

bool isEmpty(const QPainterPath& path) {
    return RectEx::isEmpty(getExactBounds(path));
}

bool intersects(const QPainterPath& path, const QPainterPath& other) {
    return !isEmpty(path.intersected(other));
}

QPainterPath transformPath(const QPainterPath& path, const std::optional<Matrix4>& matrix) {
    if (!matrix) return path;
    return matrix->toTransform().map(path);
}

QPainterPath moveToZero(const QPainterPath& path, std::optional<double> width, std::optional<double> height) {
    // The list version answers one path for each it is given, so front() exists.
    return ListPathEx::moveToZero({path}, width, height).front();
}

bool eachPathMetrics(const QPainterPath& path, const PathSampleAction& action, double step) {
    // A step that never advances would walk forever.
    if (!(step > 0) || !std::isfinite(step)) return false;
    const PathMeasure measure(path);
    int contourIndex = 0;
    for (const ContourMeasure& contour : measure.contours()) {
        const int number = contourIndex++;
        const double length = contour.length();
        if (!std::isfinite(length)) continue;
        ContourMeasure::Cursor cursor(contour);
        double s = 0;
        for (int j = 0;; ++j) {
            if (const auto tangent = cursor.tangentAt(s))
                action(j, s / length, number, tangent->position, tangent->angle(), contour.isClosed());
            // Testing before stepping lets the end itself be sampled once: length 0.06 with step
            // 0.025 gives 0, 0.025, 0.05 and, clamped from 0.075, 0.06.
            if (s >= length) break;
            s += step;
            if (s > length) s = length;
        }
    }
    return true;
}

}  // namespace PathEx

namespace ListPathEx {

QRectF getExactBounds(const std::vector<QPainterPath>& paths) {
    if (paths.empty()) return QRectF(0, 0, 0, 0);
    // Starting from a zero rectangle instead would pull the origin into the union.
    QRectF bounds = PathEx::getExactBounds(paths.front());
    for (std::size_t i = 1; i < paths.size(); ++i)
        bounds = RectEx::expandToInclude(bounds, PathEx::getExactBounds(paths[i]));
    return bounds;
}

std::vector<QPainterPath> transformPath(const std::vector<QPainterPath>& paths, const Matrix4& matrix) {
    const QTransform t = matrix.toTransform();
    std::vector<QPainterPath> out;
    out.reserve(paths.size());
    for (const auto& p : paths) out.push_back(t.map(p));
    return out;
}

std::vector<QPainterPath> moveToZero(const std::vector<QPainterPath>& paths, std::optional<double> width,
                                     std::optional<double> height) {
    const QRectF b = getExactBounds(paths);
    Matrix4 m = Matrix4::translation(-b.left(), -b.top());
    if (width || height) {
        const double w = DoubleEx::ensureValid(b.width());
        const double h = DoubleEx::ensureValid(b.height());
        // A side without extent keeps factor 1, which avoids dividing by zero; a missing target
        // falls back to the present size, again factor 1.
        const double sx = w == 0 ? 1 : width.value_or(w) / w;
        const double sy = h == 0 ? 1 : height.value_or(h) / h;
        // Scaling leaves the top-left corner in place, so the translation still brings it to the
        // origin: x from 10 to 30 with width 40 scales to 10..50, then shifts to 0..40.
        m = m * createScaleMatrix(sx, sy, b.topLeft());
    }
    return transformPath(paths, m);
}

}  // namespace ListPathEx

}  // namespace kx

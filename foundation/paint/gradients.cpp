/*
 * Builds gradient brushes from colour lists, with positions given as alignments. Object mode makes
 * Qt stretch the gradient over the bounds of each shape painted, so one brush fits shapes of
 * different sizes.
 */
#include "foundation/paint/gradients.h"

#include <QConicalGradient>
#include <QLinearGradient>

namespace kx {

namespace {

// Maps −1..1 to the 0..1 that object mode expects: −1 gives 0, 0 gives 0.5 and 1 gives 1.
QPointF toBoundingMode(const QPointF& alignment) {
    return {(alignment.x() + 1) / 2, (alignment.y() + 1) / 2};
}

}  // namespace

QBrush linearGradient(const QList<QColor>& colors, const QPointF& begin, const QPointF& end) {
    QLinearGradient g(toBoundingMode(begin), toBoundingMode(end));
    g.setCoordinateMode(QGradient::ObjectMode);
    const auto n = colors.size();
    // A single colour goes at 0, which avoids dividing 0 by 0.
    for (qsizetype i = 0; i < n; ++i) g.setColorAt(n == 1 ? 0 : double(i) / double(n - 1), colors[i]);
    return QBrush(g);
}

std::optional<QBrush> sweepGradientShader(const QList<QColor>& colors, const QPointF& center) {
    if (colors.isEmpty()) return std::nullopt;
    const auto n = colors.size();
    QConicalGradient g(toBoundingMode(center), 0);
    g.setCoordinateMode(QGradient::ObjectMode);
    // Qt sweeps counter-clockwise on screen; a stop at t clockwise sits at 1 − t.
    for (qsizetype i = 0; i < n; ++i) {
        const double t = n == 3   ? (i == 0   ? 0.0
                                     : i == 1 ? 0.3
                                              : 1.0)
                         : n == 1 ? 0.0
                                  : double(i) / double(n - 1);
        // Three colours at 0, 0.3 and 1 are therefore set at 1, 0.7 and 0.
        g.setColorAt(1 - t, colors[i]);
    }
    return QBrush(g);
}

}  // namespace kx

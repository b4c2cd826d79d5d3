#pragma once

#include <QBrush>
#include <QColor>
#include <QList>
#include <QPointF>
#include <optional>

namespace kx {

// Colours spread evenly from begin to end. Alignments run from (−1, −1) at the top-left of the
// painted shape's bounds to (1, 1) at its bottom-right.
QBrush linearGradient(const QList<QColor>& colors, const QPointF& begin = {-1, 0},
                      const QPointF& end = {1, 0});

// A clockwise sweep starting at 3 o'clock around centre (in the same alignment units), with
// stops 0, 0.3 and 1 for three colours (evenly spread for other counts). None for no colours.
std::optional<QBrush> sweepGradientShader(const QList<QColor>& colors, const QPointF& center = {0, 0});

}  // namespace kx

#pragma once

#include <QColor>
#include <QPainter>
#include <QString>

namespace kx {

// Paints one colour in the shape of what is drawn: the drawing's coverage and alpha are kept,
// its colours replaced.
struct ColorFilter {
    QColor color;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceIn;

    bool operator==(const ColorFilter&) const = default;
};

namespace ColorEx {

ColorFilter toColorFilter(const QColor& color);
// Alpha replaced by round(alpha × ratio).
QColor withOpacityRatio(const QColor& color, double ratio);
// Relative luminance L taken as light when (L + 0.05)² > 0.15.
bool isLight(const QColor& color);
// "RRGGBB" (opaque), "AARRGGBB", with "#" or "0x" in front or nothing, and CSS's short "#RGB".
// Anything else throws RException.
QColor fromHex(const QString& text);

}  // namespace ColorEx

}  // namespace kx

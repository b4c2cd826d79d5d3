#pragma once

#include <QString>

namespace kx::test {

// An SVG of `paths` short strokes on an 80 mm square, for reads long enough to be stopped midway.
inline QString svgOfPaths(int paths) {
    QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"80mm\" height=\"80mm\" viewBox=\"0 0 1000 "
        "1000\">");
    for (int i = 0; i < paths; ++i)
        svg += QStringLiteral("<path d=\"M%1 0 L%1 5 Z\" stroke=\"black\" fill=\"none\"/>").arg(i % 1000);
    return svg + QStringLiteral("</svg>");
}

}  // namespace kx::test

#pragma once

#include <QString>

namespace kx {

// Says what a painting is for when it is not for the screen, so painters can leave out
// decorations such as the selection.
struct AnnotationMeta {
    QString des;

    QString toString() const { return QStringLiteral("Annotation{des: ") + des + QLatin1Char('}'); }
    bool operator==(const AnnotationMeta&) const = default;

    // An element painted into a raster: no extra marks.
    static const AnnotationMeta& rasterize();
    // Element data exported as an image: draw it as real as possible.
    static const AnnotationMeta& elementData();
};

}  // namespace kx

#pragma once

#include <QImage>

#include "canvas/element/element_painter.h"

namespace kx::ImportPicture {

// A picture as an image element, one picture pixel shown as one logical pixel; pictures beyond the
// import limit are reduced to it first.
QFuture<ElementPtr> createImageElement(const QImage& picture, std::optional<qint64> mtype);

}  // namespace kx::ImportPicture

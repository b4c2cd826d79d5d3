#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

namespace kx {

// What lies behind a translucent surface, blurred: the toasts and the dialogs that ask for blur
// draw it under their own tint.
namespace BackdropBlur {

// Three box blurs in a row, which come close to a Gaussian of the sigma; the image as it is for
// a sigma of zero or less.
QImage blurred(QImage image, double sigma);

// What the root widget shows in the area (root coordinates) beneath the given widget: the root and
// every widget painted before that one, without it and whatever is painted after it.
QImage beneath(QWidget* root, const QWidget* above, const QRect& area);

}  // namespace BackdropBlur

}  // namespace kx

#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace kx {

// The symbols the add-text dialog turns a text into.
namespace TextBarcode {

// The QR Code of the text (error correction level L) as an SVG document of 200 × 200; none when
// the text cannot be encoded.
std::optional<QString> qrCodeSvgXml(const QString& text);
// The Code 128 symbol of the text in black on a white 300 × 100 picture, the text printed under
// the bars; none when Code 128 cannot encode the text (characters outside Latin-1, for example).
std::optional<QImage> code128Image(const QString& text);

}  // namespace TextBarcode

}  // namespace kx

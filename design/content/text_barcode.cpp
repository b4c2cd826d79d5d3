/*
 * Turns a text into a QR Code written as SVG or a Code 128 symbol painted as a picture, with zint
 * doing the encoding. Both start in encodeVector, which yields zint's linked list of rectangles in
 * zint's own units. The QR side writes them into one path, the Code 128 side scales and paints
 * them. A refused text is logged there and reaches the caller as nullopt.
 */
#include "design/content/text_barcode.h"

#include <zint.h>

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <memory>

#include "foundation/log/l.h"

namespace kx::TextBarcode {

namespace {

// ZBarcode_Delete frees the rectangles along with the symbol, so they may be read only while the
// Symbol lives.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Encodes the text and lays the symbol out as rectangles; none when the symbology refuses it.
Symbol encodeVector(int symbology, const QString& text, int option1) {
    Symbol symbol(ZBarcode_Create());
    if (!symbol) return nullptr;
    symbol->symbology = symbology;
    // Tells zint the input is UTF-8, which must match the conversion below.
    symbol->input_mode = UNICODE_MODE;
    // No text from zint: code128Image prints its own.
    symbol->show_hrt = 0;
    // Zero leaves zint's default in place.
    if (option1 > 0) symbol->option_1 = option1;
    // Readers need the blank margins around a linear symbol.
    if (symbology == BARCODE_CODE128) symbol->output_options |= BARCODE_QUIET_ZONES;
    const QByteArray utf8 = text.toUtf8();
    // The length counts bytes, not characters: "é" is one character but two bytes.
    const int encoded = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()), 0);
    // zint's warnings lie below ZINT_ERROR, so a symbol with a mere warning is kept. The size
    // check also protects the divisions in code128Image.
    if (encoded >= ZINT_ERROR || !symbol->vector || symbol->vector->width <= 0 ||
        symbol->vector->height <= 0) {
        L::w(QStringLiteral("barcode %1 refused the text: %2")
                 .arg(symbology)
                 .arg(QString::fromLatin1(symbol->errtxt)));
        return nullptr;
    }
    return symbol;
}

// Uses a decimal point whatever the locale, as SVG needs, and drops trailing zeros: 2.50 becomes
// "2.5".
QString number(double value) {
    return QString::number(value, 'g', 8);
}

}  // namespace

std::optional<QString> qrCodeSvgXml(const QString& text) {
    // Level L is the first of zint's QR error-correction options.
    const Symbol symbol = encodeVector(BARCODE_QRCODE, text, 1);
    if (!symbol) return std::nullopt;
    const zint_vector& vector = *symbol->vector;
    QString path;
    for (const zint_vector_rect* r = vector.rectangles; r; r = r->next) {
        // A closed outline per rectangle: x 2, y 4, width 6, height 2 gives "M2 4h6v2h-6z".
        path += QStringLiteral("M%1 %2h%3v%4h%5z")
                    .arg(number(r->x), number(r->y), number(r->width), number(r->height), number(-r->width));
    }
    // The viewBox keeps zint's units, so the path needs no scaling of its own.
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\" viewBox=\"0 0 %1 %2\">"
               "<path fill=\"#000000\" d=\"%3\"/></svg>")
        .arg(number(vector.width), number(vector.height), path);
}

std::optional<QImage> code128Image(const QString& text) {
    const Symbol symbol = encodeVector(BARCODE_CODE128, text, 0);
    if (!symbol) return std::nullopt;
    constexpr int kWidth = 300;
    constexpr int kHeight = 100;
    constexpr int kTextHeight = 26;
    QImage raster(kWidth, kHeight, QImage::Format_RGB32);
    raster.fill(Qt::white);
    {
        // The block ends the painter before the picture is saved.
        QPainter painter(&raster);
        const zint_vector& vector = *symbol->vector;
        // The bars fill the full width and the 74 px above the text; a symbol 200 units wide gets
        // sx 1.5.
        const double sx = kWidth / double(vector.width);
        const double sy = (kHeight - kTextHeight) / double(vector.height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (const zint_vector_rect* r = vector.rectangles; r; r = r->next)
            painter.drawRect(QRectF(r->x * sx, r->y * sy, r->width * sx, r->height * sy));
        QFont font(QStringLiteral("Lato"));
        font.setPixelSize(24);
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, kHeight - kTextHeight, kWidth, kTextHeight), Qt::AlignCenter, text);
    }
    // The picture goes through PNG, as every imported picture does.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!raster.save(&buffer, "PNG")) return std::nullopt;
    QImage decoded;
    if (!decoded.loadFromData(png, "PNG")) return std::nullopt;
    return decoded;
}

}  // namespace kx::TextBarcode

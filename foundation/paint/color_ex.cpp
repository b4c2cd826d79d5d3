/*
 * Derives colours and colour filters from QColor values and parses hex text into them. The
 * functions keep no state; only the parser throws, when the text isn't a usable hex colour.
 */
#include "foundation/paint/color_ex.h"

#include <cmath>

#include "foundation/error/r_exception.h"

namespace kx::ColorEx {

ColorFilter toColorFilter(const QColor& color) {
    return {color, QPainter::CompositionMode_SourceIn};
}

QColor withOpacityRatio(const QColor& color, double ratio) {
    QColor c = color;
    // Rounds to the nearest step, so alpha 255 at ratio 0.5 becomes 128. The ratio isn't clamped:
    // keep it within 0 to 1 for a valid alpha.
    c.setAlpha(int(std::lround(color.alpha() * ratio)));
    return c;
}

namespace {

// Undoes the sRGB gamma for one channel of 0 to 255, since luminance weights apply to linear
// light.
double linearChannel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

bool isHexDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar ch : text)
        if (!std::isxdigit(static_cast<unsigned char>(ch.toLatin1())) || ch.unicode() > 0x7f) return false;
    return true;
}

}  // namespace

bool isLight(const QColor& color) {
    const QColor rgb = color.toRgb();
    const double l = 0.2126 * linearChannel(rgb.red()) + 0.7152 * linearChannel(rgb.green()) +
                     0.0722 * linearChannel(rgb.blue());
    // The limit lies at a luminance of about 0.337: grey 128 has about 0.216 and counts as dark,
    // grey 160 has about 0.35 and counts as light.
    return (l + 0.05) * (l + 0.05) > 0.15;
}

QColor fromHex(const QString& text) {
    QString rest = text;
    if (rest.startsWith(QLatin1String("0x"))) rest = rest.mid(2);
    QString digits;
    // The length still includes a "#", so both "336699" and "#336699" get the opaque "ff" and
    // become ff336699. Eight digits bring their own alpha.
    if (rest.size() == 6 || rest.size() == 7) digits = QStringLiteral("ff");
    QString body = rest;
    const qsizetype hash = body.indexOf(QLatin1Char('#'));
    if (hash >= 0) body.remove(hash, 1);
    // "#fff" is CSS shorthand for "#ffffff"; read literally it would be a transparent blue.
    if (body.size() == 3 && isHexDigits(body)) {
        // Each digit is doubled behind an opaque alpha: "#f80" becomes "ffff8800".
        digits = QStringLiteral("ff");
        for (QChar ch : body) digits += QString(2, ch);
    } else {
        digits += body;
    }
    if (!isHexDigits(digits) || digits.size() > 8)
        throw RException(QStringLiteral("Invalid hex colour: \"%1\"").arg(text));
    bool ok = false;
    const uint argb = digits.toUInt(&ok, 16);
    if (!ok) throw RException(QStringLiteral("Invalid hex colour: \"%1\"").arg(text));
    return QColor::fromRgba(argb);
}

}  // namespace kx::ColorEx

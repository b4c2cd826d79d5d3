#pragma once

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTransform>
#include <optional>
#include <vector>

namespace kx {

// A solid paint as far as the vector items carry one.
struct SvgPaintSpec {
    enum Kind { none, color, currentColor } kind = none;
    QColor value;
};

// A paint value as written: a plain paint, or a url() reference with its fallback when one is given.
struct SvgPaintValue {
    SvgPaintSpec paint;  // the paint itself, or the fallback of a reference
    QString reference;   // the id named by url(#id); empty for a plain paint
    bool isReference = false;
    bool hasFallback = false;
};

struct SvgAspectRatio {
    bool none = false;  // stretch to the viewport
    bool slice = false;
    double alignX = 0.5;
    double alignY = 0.5;
};

struct SvgTextDecorationValue {
    int lines = 0;  // SvgTextDecoration bits
    std::optional<int> style;
    std::optional<QColor> color;
};

struct SvgRootLength {
    double documentPixels;
    double logicalPixels;
};

struct SvgDataUrl {
    QByteArray bytes;
    int format = 5;  // 0 png, 1 jpeg, 2 webp, 3 gif, 4 bmp, 5 other
};

// Readers of SVG attribute and property values. Each answers none (or a neutral value) for text it
// cannot read, so a bad value falls back to the inherited one and never stops the document.
namespace SvgAttributeParsers {

// Numbers separated by spaces or commas, up to the first text that is no number.
std::vector<double> readNumberList(QStringView text);

// A length in document pixels: px (or none), mm, cm, in, pt, pc, Q, em, ex, or a percentage of
// `percentBase`.
std::optional<double> parseLength(QStringView text, double percentBase, double fontSize);

// The root's width or height in document pixels and as the canvas measures it: an absolute unit (mm,
// cm, in, pt, pc, Q) at its length in logical pixels, a plain number, px or em as that many logical
// pixels. None for a percentage, a length that is not positive, or one either count cannot hold.
std::optional<SvgRootLength> parseRootLength(QStringView text, double fontSize);

// The first entry of a length list (text x, y, dx, dy).
std::optional<double> parseFirstLength(QStringView text, double percentBase, double fontSize);

std::optional<QColor> parseColor(QStringView text);
std::optional<SvgPaintValue> parsePaint(QStringView text);

// An opacity clamped to [0, 1]; a percentage counts in hundredths.
std::optional<double> parseOpacity(QStringView text);

// A transform list; a malformed one counts as none.
QTransform parseTransform(QStringView text);

// x, y, width and height; none unless both sizes are positive.
std::optional<QRectF> parseViewBox(QStringView text);
SvgAspectRatio parsePreserveAspectRatio(QStringView text);

// The font size for a keyword or a length (percentages and em of the parent's size).
std::optional<double> parseFontSize(QStringView text, double parentSize);
// Families without quotes, joined by commas.
std::optional<QString> parseFontFamily(QStringView text);
std::optional<int> parseFontWeight(QStringView text, int parentWeight);
std::optional<double> parseTextAnchor(QStringView text);
SvgTextDecorationValue parseTextDecoration(QStringView text);

std::optional<int> parseLineCap(QStringView text);
std::optional<int> parseLineJoin(QStringView text);
// True for even-odd.
std::optional<bool> parseFillRule(QStringView text);

// The bytes and picture format of a data: URL; none for any other kind of reference.
std::optional<SvgDataUrl> parseDataUrl(QStringView href);

// Conditional processing: whether one of the language tags fits the locale ("en_US", "zh-CN"), a tag of
// the locale's language alone also fitting its regional forms.
bool matchesSystemLanguage(QStringView tags, QStringView localeName);
// Whether every listed feature is one that the decoder draws; an empty list fails.
bool supportsRequiredFeatures(QStringView features);

}  // namespace SvgAttributeParsers

}  // namespace kx

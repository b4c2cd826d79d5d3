/*
 * Turns the text of SVG attributes into values such as lengths, colours, paints, transforms, fonts
 * and embedded images. The functions keep no state beyond constant tables, so they can be called
 * in any order. Those with an optional result answer nullopt for text they cannot use, while
 * transforms, aspect ratios and decorations fall back to a default value. Numbers are read by
 * readSvgNumber, which moves a position forward, and the code after it judges what is left there,
 * such as a unit or percent sign. Root lengths, first lengths and font sizes build on parseLength;
 * paints and decorations build on parseColor.
 */
#include "canvas/vector/svg_attribute_parsers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/vector/svg_listener.h"
#include "canvas/vector/svg_path_data_parser.h"
#include "foundation/units/unit_num_ex.h"

namespace kx::SvgAttributeParsers {

namespace {

bool isSpaceOrComma(QChar c) {
    return c == u' ' || c == u',' || c == u'\t' || c == u'\n' || c == u'\r';
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Brings locale names and language tags to one form, so that they compare as plain text: "en_US"
// becomes "en-us".
QString languageTag(QStringView text) {
    QString tag = text.trimmed().toString().toLower();
    tag.replace(u'_', u'-');
    return tag;
}

// One unit with two factors: pixels for lengths inside the drawing, millimetres for the physical
// size of the root. An inch is 96 and 25.4.
struct AbsoluteUnit {
    const char16_t* name;
    double pixels;  // at 96 an inch
    double millimetres;
};

// Answers a pointer into a static table, which stays valid, or nullptr for anything without a
// fixed physical size here: px, em, ex, % and a bare number.
const AbsoluteUnit* absoluteUnit(QStringView unit) {
    static const AbsoluteUnit units[] = {{u"mm", 96 / 25.4, 1}, {u"cm", 96 / 2.54, 10},
                                         {u"in", 96, 25.4},     {u"pt", 96.0 / 72, 25.4 / 72},
                                         {u"pc", 16, 25.4 / 6}, {u"q", 96 / 101.6, 0.25}};
    for (const AbsoluteUnit& u : units)
        if (unit.compare(QStringView(u.name), Qt::CaseInsensitive) == 0) return &u;
    return nullptr;
}

}  // namespace

// Stops at the first thing that is not a number and keeps the numbers before it, so callers check
// the count. A run of separators counts as one: "1, ,2" gives two numbers.
std::vector<double> readNumberList(QStringView text) {
    std::vector<double> out;
    qsizetype pos = 0;
    while (true) {
        while (pos < text.size() && isSpaceOrComma(text[pos])) ++pos;
        double v;
        if (pos >= text.size() || !readSvgNumber(text, pos, v)) break;
        out.push_back(v);
    }
    return out;
}

// Percentages are taken of percentBase and em of fontSize: "50%" with a base of 200 is 100, "2em"
// at size 16 is 32. A number without a unit counts as pixels.
std::optional<double> parseLength(QStringView text, double percentBase, double fontSize) {
    text = text.trimmed();
    qsizetype pos = 0;
    double v;
    if (!readSvgNumber(text, pos, v)) return std::nullopt;
    // The unit is everything after the number, so a second value in the text makes it unknown and
    // the whole length is refused; parseFirstLength cuts such lists first.
    const QStringView unit = text.sliced(pos).trimmed();
    double factor;
    if (unit.isEmpty() || unit.compare(u"px", Qt::CaseInsensitive) == 0)
        factor = 1;
    else if (const AbsoluteUnit* absolute = absoluteUnit(unit))
        factor = absolute->pixels;
    else if (unit.compare(u"em", Qt::CaseInsensitive) == 0)
        factor = fontSize;
    else if (unit.compare(u"ex", Qt::CaseInsensitive) == 0)
        factor = fontSize / 2;
    else if (unit == u"%")
        factor = percentBase / 100;
    else
        return std::nullopt;
    // Two finite factors can still overflow when multiplied, so the product is checked as well.
    const double result = v * factor;
    if (!std::isfinite(result)) return std::nullopt;
    return result;
}

// Gives the root's size twice, in SVG pixels and in logical pixels. A percentage is refused
// because there is no base for it here, and so is a size that is not above zero.
std::optional<SvgRootLength> parseRootLength(QStringView text, double fontSize) {
    text = text.trimmed();
    if (text.endsWith(u'%')) return std::nullopt;
    const std::optional<double> pixels = parseLength(text, 0, fontSize);
    if (!pixels || !(*pixels > 0)) return std::nullopt;
    // parseLength answers only pixels, so the number is read again to go with its unit; this
    // cannot fail, as the same text was just read. "1in" is 96 pixels but 25.4 mm converted to
    // logical pixels, while px, em, ex and bare numbers use the pixel value for both.
    qsizetype pos = 0;
    double v = 0;
    readSvgNumber(text, pos, v);
    const AbsoluteUnit* absolute = absoluteUnit(text.sliced(pos).trimmed());
    const double logical = absolute ? UnitNumEx::toDpFromMm(v * absolute->millimetres) : *pixels;
    if (!std::isfinite(logical) || !(logical > 0)) return std::nullopt;
    return SvgRootLength{*pixels, logical};
}

// Takes the first entry of a list such as "10px, 20px", giving 10. The entry ends at the first
// space or comma, so a unit must stand directly after its number to count.
std::optional<double> parseFirstLength(QStringView text, double percentBase, double fontSize) {
    qsizetype start = 0;
    while (start < text.size() && isSpaceOrComma(text[start])) ++start;
    qsizetype end = start;
    while (end < text.size() && !isSpaceOrComma(text[end])) ++end;
    if (end == start) return std::nullopt;
    return parseLength(text.sliced(start, end - start), percentBase, fontSize);
}

std::optional<QColor> parseColor(QStringView text) {
    text = text.trimmed();
    if (text.startsWith(u'#')) {
        const QStringView hex = text.sliced(1);
        // All digits are checked before the length, so hexValue's -1 never gets into the sums
        // below.
        for (QChar c : hex)
            if (hexValue(c) < 0) return std::nullopt;
        if (hex.size() == 3 || hex.size() == 4) {
            // Multiplying by 17 doubles the digit, as the short form means: 8 becomes 0x88, which
            // is 136, and f becomes 255.
            auto d = [&](int k) { return hexValue(hex[k]) * 17; };
            return QColor(d(0), d(1), d(2), hex.size() == 4 ? d(3) : 255);
        }
        if (hex.size() == 6 || hex.size() == 8) {
            // Here k is the position of a pair's first digit, hence 0, 2, 4 and 6. Alpha comes
            // last, as in CSS, whereas QColor's own reading of eight digits expects it first.
            auto d = [&](int k) { return hexValue(hex[k]) * 16 + hexValue(hex[k + 1]); };
            return QColor(d(0), d(2), d(4), hex.size() == 8 ? d(6) : 255);
        }
        return std::nullopt;
    }
    // Covers rgba( too, since only the first three letters are compared; the number of values
    // found decides about alpha.
    if (text.startsWith(u"rgb", Qt::CaseInsensitive)) {
        const qsizetype open = text.indexOf(u'(');
        const qsizetype close = text.lastIndexOf(u')');
        if (open < 0 || close < open) return std::nullopt;
        const QStringView inner = text.sliced(open + 1, close - open - 1);
        // Alpha starts at 1, so a colour with three channels is opaque.
        double channels[4] = {0, 0, 0, 1};
        int count = 0;
        qsizetype pos = 0;
        while (count < 4) {
            while (pos < inner.size() && (isSpaceOrComma(inner[pos]) || inner[pos] == u'/')) ++pos;
            double v;
            if (pos >= inner.size() || !readSvgNumber(inner, pos, v)) break;
            const bool percent = pos < inner.size() && inner[pos] == u'%';
            if (percent) ++pos;
            // Colours are on a scale of 255 and alpha on a scale of 1, so a percentage is scaled
            // by its place: 20% is 51 as a colour and 0.2 as alpha.
            channels[count] = count < 3 ? (percent ? v * 2.55 : v) : (percent ? v / 100 : v);
            ++count;
        }
        if (count < 3) return std::nullopt;
        // Clamping comes before rounding, so that a huge value cannot leave the range of the
        // integer: 300 gives 255 and -5 gives 0. An alpha of 0.5 becomes 127.5 and rounds to 128.
        auto channel = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
        return QColor(channel(channels[0]), channel(channels[1]), channel(channels[2]),
                      channel(std::clamp(channels[3], 0.0, 1.0) * 255));
    }
    if (text.compare(u"transparent", Qt::CaseInsensitive) == 0) return QColor(0, 0, 0, 0);
    QColor named = QColor::fromString(text.toString().toLower());
    if (!named.isValid()) return std::nullopt;
    return named;
}

// A value left as constructed stands for "none". For "url(#a) red" the result holds both the
// reference "a" and the fallback colour; resolving the reference is left to the caller.
std::optional<SvgPaintValue> parsePaint(QStringView text) {
    text = text.trimmed();
    SvgPaintValue out;
    if (text == u"none") return out;
    if (text == u"currentColor" || text == u"currentcolor") {
        out.paint.kind = SvgPaintSpec::currentColor;
        return out;
    }
    if (text.startsWith(u"url(")) {
        const qsizetype close = text.indexOf(u')');
        if (close < 0) return std::nullopt;
        QStringView target = text.sliced(4, close - 4).trimmed();
        // Quotes go only as a matching pair; the size check keeps a lone quote from serving as
        // both ends.
        if (target.size() >= 2 && (target.front() == u'"' || target.front() == u'\'') &&
            target.back() == target.front())
            target = target.sliced(1, target.size() - 2).trimmed();
        out.isReference = true;
        // Only references inside the document name a paint; any other counts as missing.
        if (target.startsWith(u'#')) out.reference = target.sliced(1).toString();
        const QStringView fallback = text.sliced(close + 1).trimmed();
        // The flag is set for "none" as well, which keeps "url(#a) none" apart from "url(#a)",
        // although both leave the paint as constructed.
        if (fallback == u"none") {
            out.hasFallback = true;
        } else if (fallback == u"currentColor" || fallback == u"currentcolor") {
            out.hasFallback = true;
            out.paint.kind = SvgPaintSpec::currentColor;
        } else if (auto c = parseColor(fallback)) {
            out.hasFallback = true;
            out.paint = {SvgPaintSpec::color, *c};
        }
        return out;
    }
    if (auto c = parseColor(text)) {
        out.paint = {SvgPaintSpec::color, *c};
        return out;
    }
    return std::nullopt;
}

// "50%" and "0.5" both give 0.5, and values outside 0 to 1 are clamped, not refused.
std::optional<double> parseOpacity(QStringView text) {
    qsizetype pos = 0;
    double v;
    text = text.trimmed();
    if (!readSvgNumber(text, pos, v)) return std::nullopt;
    if (pos < text.size() && text[pos] == u'%') v /= 100;
    return std::clamp(v, 0.0, 1.0);
}

// All or nothing: a missing bracket, an unknown name or a wrong number of arguments gives the
// identity for the whole list, not just for that entry. With "translate(10,0) scale(2)" the point
// (1,0) is scaled to (2,0) and then moved to (12,0).
QTransform parseTransform(QStringView text) {
    QTransform result;
    qsizetype pos = 0;
    while (true) {
        while (pos < text.size() && isSpaceOrComma(text[pos])) ++pos;
        if (pos >= text.size()) break;
        const qsizetype open = text.indexOf(u'(', pos);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u')', open);
        if (close < 0) return QTransform();
        const QStringView name = text.sliced(pos, open - pos).trimmed();
        const std::vector<double> a = readNumberList(text.sliced(open + 1, close - open - 1));
        pos = close + 1;
        QTransform t;
        const size_t n = a.size();
        if (name == u"matrix" && n == 6) {
            // The six numbers stand in the order of QTransform's constructor, the two offsets
            // last.
            t = QTransform(a[0], a[1], a[2], a[3], a[4], a[5]);
        } else if (name == u"translate" && (n == 1 || n == 2)) {
            t.translate(a[0], n == 2 ? a[1] : 0);
        } else if (name == u"scale" && (n == 1 || n == 2)) {
            // A single number scales both axes, whereas a single number for translate moves only
            // x.
            t.scale(a[0], n == 2 ? a[1] : a[0]);
        } else if (name == u"rotate" && (n == 1 || n == 3)) {
            // QTransform puts each new step before the earlier ones, so a point is first moved by
            // minus the centre, then turned, then moved back. The centre itself stays where it is.
            if (n == 3) t.translate(a[1], a[2]);
            t.rotate(a[0]);
            if (n == 3) t.translate(-a[1], -a[2]);
        } else if (name == u"skewX" && n == 1) {
            // shear takes a factor, not an angle: 45 degrees is 1.
            t.shear(std::tan(a[0] * std::numbers::pi / 180), 0);
        } else if (name == u"skewY" && n == 1) {
            t.shear(0, std::tan(a[0] * std::numbers::pi / 180));
        } else {
            return QTransform();
        }
        // Later entries of the list act first on the points.
        result = t * result;
    }
    return result;
}

std::optional<QRectF> parseViewBox(QStringView text) {
    const std::vector<double> vb = readNumberList(text);
    // Written as "not above zero" so that NaN is refused along with zero and negative sizes.
    if (vb.size() != 4 || !(vb[2] > 0) || !(vb[3] > 0)) return std::nullopt;
    return QRectF(vb[0], vb[1], vb[2], vb[3]);
}

// Only Min and Max are looked for, so Mid, or an axis that is not named, keeps the initial
// alignment of SvgAspectRatio. "xMinYMax slice" gives 0, 1 and slice.
SvgAspectRatio parsePreserveAspectRatio(QStringView text) {
    const QString par = text.toString().simplified();
    SvgAspectRatio out;
    if (par.startsWith(u"none")) {
        out.none = true;
        return out;
    }
    out.slice = par.contains(u"slice");
    if (par.contains(u"xMin")) out.alignX = 0;
    if (par.contains(u"xMax")) out.alignX = 1;
    if (par.contains(u"YMin")) out.alignY = 0;
    if (par.contains(u"YMax")) out.alignY = 1;
    return out;
}

// Keywords are fixed pixel sizes, while percentages, em, "smaller" and "larger" follow the parent:
// "150%" of 20 is 30, and "smaller" of 12 is 10. Zero is accepted, a negative size is not.
std::optional<double> parseFontSize(QStringView text, double parentSize) {
    static const std::pair<const char16_t*, double> table[] = {
        {u"xx-small", 9}, {u"x-small", 10}, {u"small", 13},   {u"medium", 16},
        {u"large", 18},   {u"x-large", 24}, {u"xx-large", 32}};
    for (const auto& [name, size] : table)
        if (text == QStringView(name)) return size;
    if (text == u"smaller") return parentSize / 1.2;
    if (text == u"larger") return parentSize * 1.2;
    if (auto f = parseLength(text, parentSize, parentSize); f && *f >= 0) return f;
    return std::nullopt;
}

// Strips blanks and quotes from each name and joins the names by bare commas, keeping their order
// of preference. Empty names are dropped, and a list with nothing else gives nullopt.
std::optional<QString> parseFontFamily(QStringView text) {
    QStringList families;
    for (QStringView f : text.split(u',', Qt::SkipEmptyParts)) {
        f = f.trimmed();
        if (f.size() >= 2 && (f.front() == u'"' || f.front() == u'\'') && f.back() == f.front())
            f = f.sliced(1, f.size() - 2);
        if (!f.isEmpty()) families << f.toString();
    }
    if (families.isEmpty()) return std::nullopt;
    return families.join(u',');
}

// Relative weights move 300 from the parent and stop at the ends of the scale: "bolder" makes 400
// into 700 and 800 into 900.
std::optional<int> parseFontWeight(QStringView text, int parentWeight) {
    if (text == u"normal") return 400;
    if (text == u"bold") return 700;
    if (text == u"bolder") return std::min(900, parentWeight + 300);
    if (text == u"lighter") return std::max(100, parentWeight - 300);
    // Rounds to a whole hundred from 100 to 900: 650 becomes 700 and 1000 becomes 900.
    if (auto w = parseLength(text, 0, 0)) return std::clamp(int(std::lround(*w / 100)), 1, 9) * 100;
    return std::nullopt;
}

std::optional<double> parseTextAnchor(QStringView text) {
    if (text == u"start") return 0.0;
    if (text == u"middle") return 0.5;
    if (text == u"end") return 1.0;
    return std::nullopt;
}

// Tokens may come in any order: lines add up as flags, while a later style or colour replaces an
// earlier one. Unknown tokens, "none" included, change nothing.
SvgTextDecorationValue parseTextDecoration(QStringView text) {
    static const std::pair<const char16_t*, int> styles[] = {
        {u"solid", 0}, {u"double", 1}, {u"dotted", 2}, {u"dashed", 3}, {u"wavy", 4}};
    SvgTextDecorationValue out;
    for (QStringView token : text.split(u' ', Qt::SkipEmptyParts)) {
        if (token == u"underline") {
            out.lines |= svgUnderline;
            continue;
        }
        if (token == u"overline") {
            out.lines |= svgOverline;
            continue;
        }
        if (token == u"line-through") {
            out.lines |= svgLineThrough;
            continue;
        }
        const auto style = std::find_if(std::begin(styles), std::end(styles),
                                        [&](const auto& s) { return token == QStringView(s.first); });
        if (style != std::end(styles))
            out.style = style->second;
        else if (auto c = parseColor(token))
            out.color = *c;
    }
    return out;
}

std::optional<int> parseLineCap(QStringView text) {
    if (text == u"butt") return 0;
    if (text == u"round") return 1;
    if (text == u"square") return 2;
    return std::nullopt;
}

std::optional<int> parseLineJoin(QStringView text) {
    // The prefix also takes in "miter-clip"; it and "arcs" are treated as a plain miter.
    if (text.startsWith(u"miter") || text == u"arcs") return 0;
    if (text == u"round") return 1;
    if (text == u"bevel") return 2;
    return std::nullopt;
}

std::optional<bool> parseFillRule(QStringView text) {
    if (text == u"evenodd") return true;
    if (text == u"nonzero") return false;
    return std::nullopt;
}

// Splits at the first comma: the header before it names the type and encoding, the payload after
// it holds the bytes. An empty result is refused, but an unlisted type still returns its bytes,
// with the format left as constructed.
std::optional<SvgDataUrl> parseDataUrl(QStringView href) {
    href = href.trimmed();
    if (!href.startsWith(u"data:", Qt::CaseInsensitive)) return std::nullopt;
    const qsizetype comma = href.indexOf(u',');
    if (comma < 0) return std::nullopt;
    const QString header = href.sliced(5, comma - 5).toString().toLower();
    const QByteArray payload = href.sliced(comma + 1).toLatin1();
    SvgDataUrl out;
    if (header.endsWith(u";base64")) {
        // Payloads are often wrapped over several lines, so whitespace goes before decoding. The
        // replacing works in place, hence on a copy.
        auto decoded = QByteArray::fromBase64Encoding(
            QByteArray(payload).replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', ""));
        if (!decoded) return std::nullopt;
        out.bytes = *decoded;
    } else {
        out.bytes = QByteArray::fromPercentEncoding(payload);
    }
    if (out.bytes.isEmpty()) return std::nullopt;
    if (header.startsWith(u"image/png"))
        out.format = 0;
    else if (header.startsWith(u"image/jpeg") || header.startsWith(u"image/jpg"))
        out.format = 1;
    else if (header.startsWith(u"image/webp"))
        out.format = 2;
    else if (header.startsWith(u"image/gif"))
        out.format = 3;
    else if (header.startsWith(u"image/bmp"))
        out.format = 4;
    return out;
}

// One fitting tag is enough. For the locale "en_US" the tags "en", "en-US" and "en-GB" all fit,
// the last through the bare language.
bool matchesSystemLanguage(QStringView tags, QStringView localeName) {
    const QString full = languageTag(localeName);
    if (full.isEmpty()) return false;
    const QString language = full.section(u'-', 0, 0);
    auto fits = [](const QString& tag, const QString& user) {
        // The hyphen check makes the match end at a whole subtag, so "eng" does not fit "en".
        return tag == user || (tag.startsWith(user) && tag.size() > user.size() && tag[user.size()] == u'-');
    };
    for (QStringView raw : tags.split(u',', Qt::SkipEmptyParts)) {
        const QString tag = languageTag(raw);
        if (!tag.isEmpty() && (fits(tag, full) || fits(tag, language))) return true;
    }
    return false;
}

// Every feature named must be in the table, spelled with the same case, so a single other one
// refuses the list. An empty list is refused too.
bool supportsRequiredFeatures(QStringView features) {
    // What the decoder turns into items; gradients, clips, masks, filters, markers and the like are not.
    static const QStringList drawn = {u"CoreAttribute"_qs,
                                      u"Structure"_qs,
                                      u"BasicStructure"_qs,
                                      u"ContainerAttribute"_qs,
                                      u"ConditionalProcessing"_qs,
                                      u"Image"_qs,
                                      u"Style"_qs,
                                      u"ViewportAttribute"_qs,
                                      u"Shape"_qs,
                                      u"Text"_qs,
                                      u"BasicText"_qs,
                                      u"PaintAttribute"_qs,
                                      u"BasicPaintAttribute"_qs,
                                      u"OpacityAttribute"_qs,
                                      u"GraphicsAttribute"_qs,
                                      u"BasicGraphicsAttribute"_qs,
                                      u"XlinkAttribute"_qs,
                                      u"Hyperlinking"_qs};
    static const QString prefix = u"http://www.w3.org/TR/SVG11/feature#"_qs;
    const QStringList list = features.toString().simplified().split(u' ', Qt::SkipEmptyParts);
    for (const QString& f : list)
        if (!f.startsWith(prefix) || !drawn.contains(f.sliced(prefix.size()))) return false;
    return !list.isEmpty();
}

}  // namespace kx::SvgAttributeParsers

#include "canvas/vector/svg_walker.h"

#include <QBuffer>
#include <QColor>
#include <QImageReader>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/vector/svg_listener.h"
#include "canvas/vector/svg_path_data_parser.h"
#include "canvas/vector/vector_number_text.h"

namespace kx {

namespace {

struct PaintSpec {
    enum Kind { none, color, currentColor } kind = none;
    QColor value;
};

}  // namespace

struct SvgWalker::Style {
    PaintSpec fill{PaintSpec::color, QColor(Qt::black)};
    PaintSpec stroke;
    double fillOpacity = 1;
    double strokeOpacity = 1;
    double opacity = 1;  // group opacity, multiplied down the tree
    bool evenOdd = false;
    double strokeWidth = 1;
    int cap = 0;
    int join = 0;
    double miterLimit = 4;
    bool visible = true;
    bool displayed = true;
    std::optional<QString> fontFamily;
    double fontSize = 16;
    int fontWeight = 400;
    double anchor = 0;
    int decoration = 0;
    int decorationStyle = 0;
    std::optional<QColor> decorationColor;
    QColor color = Qt::black;
};

namespace {

const QString kHref = QStringLiteral("href");

bool isSpaceOrComma(QChar c) {
    return c == u' ' || c == u',' || c == u'\t' || c == u'\n' || c == u'\r';
}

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

// A length in document pixels: px (or none), mm, cm, in, pt, pc, em, ex, or a percentage of `percentBase`.
std::optional<double> parseLength(QStringView text, double percentBase, double fontSize) {
    text = text.trimmed();
    qsizetype pos = 0;
    double v;
    if (!readSvgNumber(text, pos, v)) return std::nullopt;
    const QStringView unit = text.sliced(pos).trimmed();
    double factor;
    if (unit.isEmpty() || unit.compare(u"px", Qt::CaseInsensitive) == 0)
        factor = 1;
    else if (unit.compare(u"mm", Qt::CaseInsensitive) == 0)
        factor = 96 / 25.4;
    else if (unit.compare(u"cm", Qt::CaseInsensitive) == 0)
        factor = 96 / 2.54;
    else if (unit.compare(u"in", Qt::CaseInsensitive) == 0)
        factor = 96;
    else if (unit.compare(u"pt", Qt::CaseInsensitive) == 0)
        factor = 96.0 / 72;
    else if (unit.compare(u"pc", Qt::CaseInsensitive) == 0)
        factor = 16;
    else if (unit.compare(u"em", Qt::CaseInsensitive) == 0)
        factor = fontSize;
    else if (unit.compare(u"ex", Qt::CaseInsensitive) == 0)
        factor = fontSize / 2;
    else if (unit == u"%")
        factor = percentBase / 100;
    else
        return std::nullopt;
    const double result = v * factor;
    if (!std::isfinite(result)) return std::nullopt;
    return result;
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

std::optional<QColor> parseColor(QStringView text) {
    text = text.trimmed();
    if (text.startsWith(u'#')) {
        const QStringView hex = text.sliced(1);
        for (QChar c : hex)
            if (hexValue(c) < 0) return std::nullopt;
        if (hex.size() == 3 || hex.size() == 4) {
            auto d = [&](int k) { return hexValue(hex[k]) * 17; };
            return QColor(d(0), d(1), d(2), hex.size() == 4 ? d(3) : 255);
        }
        if (hex.size() == 6 || hex.size() == 8) {
            auto d = [&](int k) { return hexValue(hex[k]) * 16 + hexValue(hex[k + 1]); };
            return QColor(d(0), d(2), d(4), hex.size() == 8 ? d(6) : 255);
        }
        return std::nullopt;
    }
    if (text.startsWith(u"rgb", Qt::CaseInsensitive)) {
        const qsizetype open = text.indexOf(u'(');
        const qsizetype close = text.lastIndexOf(u')');
        if (open < 0 || close < open) return std::nullopt;
        const QStringView inner = text.sliced(open + 1, close - open - 1);
        double channels[4] = {0, 0, 0, 1};
        int count = 0;
        qsizetype pos = 0;
        while (count < 4) {
            while (pos < inner.size() && (isSpaceOrComma(inner[pos]) || inner[pos] == u'/')) ++pos;
            double v;
            if (pos >= inner.size() || !readSvgNumber(inner, pos, v)) break;
            const bool percent = pos < inner.size() && inner[pos] == u'%';
            if (percent) ++pos;
            channels[count] = count < 3 ? (percent ? v * 2.55 : v) : (percent ? v / 100 : v);
            ++count;
        }
        if (count < 3) return std::nullopt;
        auto channel = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
        return QColor(channel(channels[0]), channel(channels[1]), channel(channels[2]),
                      channel(std::clamp(channels[3], 0.0, 1.0) * 255));
    }
    if (text.compare(u"transparent", Qt::CaseInsensitive) == 0) return QColor(0, 0, 0, 0);
    QColor named = QColor::fromString(text.toString().toLower());
    if (!named.isValid()) return std::nullopt;
    return named;
}

std::optional<PaintSpec> parsePaint(QStringView text) {
    text = text.trimmed();
    if (text == u"none") return PaintSpec{};
    if (text == u"currentColor" || text == u"currentcolor") return PaintSpec{PaintSpec::currentColor, {}};
    if (text.startsWith(u"url(")) {
        // Gradients and patterns are not painted; a given fallback colour is, otherwise black.
        const qsizetype close = text.indexOf(u')');
        if (close > 0) {
            const QStringView fallback = text.sliced(close + 1).trimmed();
            if (fallback == u"none") return PaintSpec{};
            if (auto c = parseColor(fallback)) return PaintSpec{PaintSpec::color, *c};
        }
        return PaintSpec{PaintSpec::color, QColor(Qt::black)};
    }
    if (auto c = parseColor(text)) return PaintSpec{PaintSpec::color, *c};
    return std::nullopt;
}

std::optional<double> parseOpacity(QStringView text) {
    qsizetype pos = 0;
    double v;
    text = text.trimmed();
    if (!readSvgNumber(text, pos, v)) return std::nullopt;
    if (pos < text.size() && text[pos] == u'%') v /= 100;
    return std::clamp(v, 0.0, 1.0);
}

// A transform list; a malformed one counts as none.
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
            t = QTransform(a[0], a[1], a[2], a[3], a[4], a[5]);
        } else if (name == u"translate" && (n == 1 || n == 2)) {
            t.translate(a[0], n == 2 ? a[1] : 0);
        } else if (name == u"scale" && (n == 1 || n == 2)) {
            t.scale(a[0], n == 2 ? a[1] : a[0]);
        } else if (name == u"rotate" && (n == 1 || n == 3)) {
            if (n == 3) t.translate(a[1], a[2]);
            t.rotate(a[0]);
            if (n == 3) t.translate(-a[1], -a[2]);
        } else if (name == u"skewX" && n == 1) {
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

quint32 argb(const QColor& c, double alpha) {
    const int a = int(std::lround(std::clamp(c.alphaF() * alpha, 0.0, 1.0) * 255));
    return (quint32(a) << 24) | (c.rgb() & 0xFFFFFF);
}

std::optional<SvgMatrix4> toMatrix4(const QTransform& t) {
    if (t.isIdentity()) return std::nullopt;
    return SvgMatrix4{t.m11(), t.m12(), 0, 0, t.m21(), t.m22(), 0, 0, 0, 0, 1, 0, t.dx(), t.dy(), 0, 1};
}

double fontSizeKeyword(QStringView v, double parent) {
    static const std::pair<const char16_t*, double> table[] = {
        {u"xx-small", 9}, {u"x-small", 10}, {u"small", 13},   {u"medium", 16},
        {u"large", 18},   {u"x-large", 24}, {u"xx-large", 32}};
    for (const auto& [name, size] : table)
        if (v == QStringView(name)) return size;
    if (v == u"smaller") return parent / 1.2;
    if (v == u"larger") return parent * 1.2;
    return -1;
}

// Emits path data transformed to document pixels, as the single-precision values the instructions
// carry, and remembers whether anything was drawn.
class PathCollector : public SvgPathSink {
public:
    struct Command {
        char type;
        QPointF p[3];
    };
    explicit PathCollector(const QTransform& ctm) : ctm_(ctm) {}
    std::vector<Command> commands;

    void moveTo(QPointF p) override { commands.push_back({'M', {map(p)}}); }
    void lineTo(QPointF p) override { commands.push_back({'L', {map(p)}}); }
    void cubicTo(QPointF c1, QPointF c2, QPointF p) override {
        commands.push_back({'C', {map(c1), map(c2), map(p)}});
    }
    void close() override { commands.push_back({'Z', {}}); }

private:
    QPointF map(QPointF p) const {
        const QPointF q = ctm_.map(p);
        return {VectorNumberText::toSinglePrecision(q.x()), VectorNumberText::toSinglePrecision(q.y())};
    }
    QTransform ctm_;
};

QString collapseSpaces(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (QChar c : raw) {
        if (c == u'\n' || c == u'\r') continue;
        if (c == u'\t') c = u' ';
        if (c == u' ' && out.endsWith(u' ')) continue;
        out += c;
    }
    return out;
}

bool isRenderedContainer(const QString& tag) {
    return tag == u"g" || tag == u"a" || tag == u"switch" || tag == u"svg";
}

}  // namespace

SvgWalker::SvgWalker(const SvgDocument& document, SvgListener& listener)
    : doc_(document), listener_(listener) {
    sheet_.parse(document.styleText);
}

bool SvgWalker::fail(const QString& message) {
    if (!failed_) error = message;
    failed_ = true;
    return false;
}

bool SvgWalker::countItem() {
    if (++items_ > kMaxDrawnItems) return fail(QStringLiteral("The SVG file draws too many elements."));
    return true;
}

bool SvgWalker::run() {
    if (doc_.nodes.empty()) return fail(QStringLiteral("The file is no SVG document."));
    const SvgNode& root = doc_.nodes[0];
    const Style base;
    const Style style = computeStyle(root, base);
    const std::vector<double> viewBox = readNumberList(root.attributes.value(QStringLiteral("viewBox")));
    const bool hasViewBox = viewBox.size() == 4 && viewBox[2] > 0 && viewBox[3] > 0;
    auto size = [&](const char* name, double fromViewBox) {
        const auto v = parseLength(root.attributes.value(QString::fromLatin1(name)), -1, style.fontSize);
        return v && *v > 0 ? *v : (hasViewBox ? fromViewBox : 0);
    };
    viewportWidth_ = size("width", hasViewBox ? viewBox[2] : 0);
    viewportHeight_ = size("height", hasViewBox ? viewBox[3] : 0);
    if (viewportWidth_ <= 0) viewportWidth_ = hasViewBox ? viewBox[2] : 300;
    if (viewportHeight_ <= 0) viewportHeight_ = hasViewBox ? viewBox[3] : 150;
    if (!style.displayed) return true;
    const QTransform ctm = viewportTransform(root, viewportWidth_, viewportHeight_);
    walkChildren(0, style, ctm, 0);
    return !failed_;
}

QTransform SvgWalker::viewportTransform(const SvgNode& node, double width, double height) const {
    const std::vector<double> vb = readNumberList(node.attributes.value(QStringLiteral("viewBox")));
    QTransform t;
    if (vb.size() != 4 || !(vb[2] > 0) || !(vb[3] > 0)) return t;
    const QString par = node.attributes.value(QStringLiteral("preserveAspectRatio")).simplified();
    double sx = width / vb[2];
    double sy = height / vb[3];
    double tx = -vb[0] * sx;
    double ty = -vb[1] * sy;
    if (!par.startsWith(u"none")) {
        const double s = par.contains(u"slice") ? std::max(sx, sy) : std::min(sx, sy);
        double ax = 0.5;
        double ay = 0.5;
        if (par.contains(u"xMin")) ax = 0;
        if (par.contains(u"xMax")) ax = 1;
        if (par.contains(u"YMin")) ay = 0;
        if (par.contains(u"YMax")) ay = 1;
        sx = sy = s;
        tx = -vb[0] * s + (width - vb[2] * s) * ax;
        ty = -vb[1] * s + (height - vb[3] * s) * ay;
    }
    t = QTransform(sx, 0, 0, sy, tx, ty);
    return t;
}

SvgWalker::Style SvgWalker::computeStyle(const SvgNode& node, const Style& parent) const {
    Style s = parent;
    s.displayed = true;
    SvgStyleSheet::Declarations decls;
    static const QStringList properties = {
        u"fill"_qs,           u"fill-opacity"_qs,    u"fill-rule"_qs,
        u"stroke"_qs,         u"stroke-opacity"_qs,  u"stroke-width"_qs,
        u"stroke-linecap"_qs, u"stroke-linejoin"_qs, u"stroke-miterlimit"_qs,
        u"opacity"_qs,        u"display"_qs,         u"visibility"_qs,
        u"font-family"_qs,    u"font-size"_qs,       u"font-weight"_qs,
        u"text-anchor"_qs,    u"text-decoration"_qs, u"color"_qs};
    for (const QString& p : properties)
        if (const auto it = node.attributes.constFind(p); it != node.attributes.cend())
            decls.emplace_back(p, *it);
    const auto fromSheet = sheet_.matching(node);
    decls.insert(decls.end(), fromSheet.begin(), fromSheet.end());
    if (const auto it = node.attributes.constFind(u"style"_qs); it != node.attributes.cend()) {
        const auto inline_ = SvgStyleSheet::parseDeclarations(*it);
        decls.insert(decls.end(), inline_.begin(), inline_.end());
    }
    const double diagonal = std::hypot(viewportWidth_, viewportHeight_) / std::numbers::sqrt2;
    for (const auto& [name, rawValue] : decls) {
        const QStringView v = QStringView(rawValue).trimmed();
        const bool inherit = v == u"inherit";
        if (name == u"fill") {
            if (inherit)
                s.fill = parent.fill;
            else if (auto p = parsePaint(v))
                s.fill = *p;
        } else if (name == u"stroke") {
            if (inherit)
                s.stroke = parent.stroke;
            else if (auto p = parsePaint(v))
                s.stroke = *p;
        } else if (name == u"fill-opacity") {
            if (auto o = parseOpacity(v)) s.fillOpacity = *o;
        } else if (name == u"stroke-opacity") {
            if (auto o = parseOpacity(v)) s.strokeOpacity = *o;
        } else if (name == u"opacity") {
            if (auto o = parseOpacity(v)) s.opacity = parent.opacity * *o;
        } else if (name == u"fill-rule") {
            if (v == u"evenodd") s.evenOdd = true;
            if (v == u"nonzero") s.evenOdd = false;
        } else if (name == u"stroke-width") {
            if (auto w = parseLength(v, diagonal, s.fontSize); w && *w >= 0) s.strokeWidth = *w;
        } else if (name == u"stroke-linecap") {
            if (v == u"butt") s.cap = 0;
            if (v == u"round") s.cap = 1;
            if (v == u"square") s.cap = 2;
        } else if (name == u"stroke-linejoin") {
            if (v.startsWith(u"miter") || v == u"arcs") s.join = 0;
            if (v == u"round") s.join = 1;
            if (v == u"bevel") s.join = 2;
        } else if (name == u"stroke-miterlimit") {
            if (auto m = parseLength(v, 0, 0); m && *m >= 1) s.miterLimit = *m;
        } else if (name == u"display") {
            if (v == u"none") s.displayed = false;
        } else if (name == u"visibility") {
            if (v == u"hidden" || v == u"collapse") s.visible = false;
            if (v == u"visible") s.visible = true;
        } else if (name == u"font-family") {
            QStringList families;
            for (QStringView f : v.split(u',', Qt::SkipEmptyParts)) {
                f = f.trimmed();
                if (f.size() >= 2 && (f.front() == u'"' || f.front() == u'\'') && f.back() == f.front())
                    f = f.sliced(1, f.size() - 2);
                if (!f.isEmpty()) families << f.toString();
            }
            if (!families.isEmpty()) s.fontFamily = families.join(u',');
        } else if (name == u"font-size") {
            const double keyword = fontSizeKeyword(v, parent.fontSize);
            if (keyword > 0)
                s.fontSize = keyword;
            else if (auto f = parseLength(v, parent.fontSize, parent.fontSize); f && *f >= 0)
                s.fontSize = *f;
        } else if (name == u"font-weight") {
            if (v == u"normal")
                s.fontWeight = 400;
            else if (v == u"bold")
                s.fontWeight = 700;
            else if (v == u"bolder")
                s.fontWeight = std::min(900, parent.fontWeight + 300);
            else if (v == u"lighter")
                s.fontWeight = std::max(100, parent.fontWeight - 300);
            else if (auto w = parseLength(v, 0, 0))
                s.fontWeight = std::clamp(int(std::lround(*w / 100)), 1, 9) * 100;
        } else if (name == u"text-anchor") {
            if (v == u"start") s.anchor = 0;
            if (v == u"middle") s.anchor = 0.5;
            if (v == u"end") s.anchor = 1;
        } else if (name == u"text-decoration") {
            int bits = 0;
            for (QStringView token : v.split(u' ', Qt::SkipEmptyParts)) {
                if (token == u"underline")
                    bits |= svgUnderline;
                else if (token == u"overline")
                    bits |= svgOverline;
                else if (token == u"line-through")
                    bits |= svgLineThrough;
                else if (token == u"solid")
                    s.decorationStyle = 0;
                else if (token == u"double")
                    s.decorationStyle = 1;
                else if (token == u"dotted")
                    s.decorationStyle = 2;
                else if (token == u"dashed")
                    s.decorationStyle = 3;
                else if (token == u"wavy")
                    s.decorationStyle = 4;
                else if (auto c = parseColor(token))
                    s.decorationColor = *c;
            }
            s.decoration = bits;
        } else if (name == u"color") {
            if (auto c = parseColor(v)) s.color = *c;
        }
    }
    return s;
}

void SvgWalker::walkChildren(int index, const Style& style, const QTransform& ctm, int useDepth) {
    for (int child : doc_.nodes[size_t(index)].children) {
        if (failed_) return;
        walk(child, style, ctm, useDepth);
    }
}

void SvgWalker::walk(int index, const Style& parent, const QTransform& parentCtm, int useDepth) {
    const SvgNode& node = doc_.nodes[size_t(index)];
    const QString& tag = node.tag;
    const bool shape = tag == u"path" || tag == u"rect" || tag == u"circle" || tag == u"ellipse" ||
                       tag == u"line" || tag == u"polyline" || tag == u"polygon";
    if (!shape && !isRenderedContainer(tag) && tag != u"use" && tag != u"text" && tag != u"image") return;
    const Style style = computeStyle(node, parent);
    if (!style.displayed) return;
    QTransform ctm = parentCtm;
    if (const auto it = node.attributes.constFind(u"transform"_qs); it != node.attributes.cend())
        ctm = parseTransform(*it) * parentCtm;
    if (shape) {
        drawShape(node, style, ctm);
    } else if (tag == u"text") {
        drawText(index, style, ctm);
    } else if (tag == u"image") {
        drawImage(node, style, ctm);
    } else if (tag == u"use") {
        walkUse(node, style, ctm, useDepth);
    } else if (tag == u"svg") {
        // A nested viewport: its own position, size and view box.
        const auto length = [&](const char* name, double base, double fallback) {
            return parseLength(node.attributes.value(QString::fromLatin1(name)), base, style.fontSize)
                .value_or(fallback);
        };
        const double x = length("x", viewportWidth_, 0);
        const double y = length("y", viewportHeight_, 0);
        const double w = length("width", viewportWidth_, viewportWidth_);
        const double h = length("height", viewportHeight_, viewportHeight_);
        if (w <= 0 || h <= 0) return;
        walkChildren(index, style, viewportTransform(node, w, h) * QTransform::fromTranslate(x, y) * ctm,
                     useDepth);
    } else if (tag == u"switch") {
        // Only the first alternative that can be drawn; the others are fallbacks for it.
        for (int child : node.children) {
            const QString& childTag = doc_.nodes[size_t(child)].tag;
            if (childTag.isEmpty() || childTag == u"foreignObject") continue;
            walk(child, style, ctm, useDepth);
            break;
        }
    } else {
        walkChildren(index, style, ctm, useDepth);
    }
}

void SvgWalker::walkUse(const SvgNode& node, const Style& style, const QTransform& ctm, int useDepth) {
    const QString href = node.attributes.value(kHref).trimmed();
    // Only references inside this document; files and URLs are never fetched.
    if (!href.startsWith(u'#')) return;
    const auto it = doc_.ids.constFind(href.sliced(1));
    if (it == doc_.ids.cend()) return;
    const int target = *it;
    if (useDepth >= kMaxUseDepth) {
        fail(QStringLiteral("The SVG file nests its references too deeply."));
        return;
    }
    if (useStack_.contains(target)) return;  // a reference cycle draws nothing more
    if (!countItem()) return;
    const double x = parseLength(node.attributes.value(u"x"_qs), viewportWidth_, style.fontSize).value_or(0);
    const double y = parseLength(node.attributes.value(u"y"_qs), viewportHeight_, style.fontSize).value_or(0);
    const QTransform placed = QTransform::fromTranslate(x, y) * ctm;
    useStack_.push_back(target);
    const SvgNode& referenced = doc_.nodes[size_t(target)];
    if (referenced.tag == u"symbol") {
        const Style symbolStyle = computeStyle(referenced, style);
        if (symbolStyle.displayed) {
            const double w = parseLength(node.attributes.value(u"width"_qs), viewportWidth_, style.fontSize)
                                 .value_or(viewportWidth_);
            const double h = parseLength(node.attributes.value(u"height"_qs), viewportHeight_, style.fontSize)
                                 .value_or(viewportHeight_);
            walkChildren(target, symbolStyle, viewportTransform(referenced, w, h) * placed, useDepth + 1);
        }
    } else {
        walk(target, style, placed, useDepth + 1);
    }
    useStack_.pop_back();
}

void SvgWalker::drawShape(const SvgNode& node, const Style& style, const QTransform& ctm) {
    PathCollector path(ctm);
    const QString& tag = node.tag;
    auto length = [&](const char* name, double base) {
        return parseLength(node.attributes.value(QString::fromLatin1(name)), base, style.fontSize);
    };
    const double vw = viewportWidth_;
    const double vh = viewportHeight_;
    const double diagonal = std::hypot(vw, vh) / std::numbers::sqrt2;
    if (tag == u"path") {
        SvgPathDataParser::parse(node.attributes.value(u"d"_qs), path);
    } else if (tag == u"rect") {
        const double x = length("x", vw).value_or(0);
        const double y = length("y", vh).value_or(0);
        const double w = length("width", vw).value_or(0);
        const double h = length("height", vh).value_or(0);
        if (!(w > 0) || !(h > 0)) return;
        auto rx = length("rx", vw);
        auto ry = length("ry", vh);
        if (rx && *rx < 0) rx.reset();
        if (ry && *ry < 0) ry.reset();
        double rxv = rx ? *rx : ry.value_or(0);
        double ryv = ry ? *ry : rx.value_or(0);
        rxv = std::min(rxv, w / 2);
        ryv = std::min(ryv, h / 2);
        if (rxv > 0 && ryv > 0) {
            path.moveTo({x + rxv, y});
            path.lineTo({x + w - rxv, y});
            appendSvgArc(path, {x + w - rxv, y}, rxv, ryv, 0, false, true, {x + w, y + ryv});
            path.lineTo({x + w, y + h - ryv});
            appendSvgArc(path, {x + w, y + h - ryv}, rxv, ryv, 0, false, true, {x + w - rxv, y + h});
            path.lineTo({x + rxv, y + h});
            appendSvgArc(path, {x + rxv, y + h}, rxv, ryv, 0, false, true, {x, y + h - ryv});
            path.lineTo({x, y + ryv});
            appendSvgArc(path, {x, y + ryv}, rxv, ryv, 0, false, true, {x + rxv, y});
        } else {
            path.moveTo({x, y});
            path.lineTo({x + w, y});
            path.lineTo({x + w, y + h});
            path.lineTo({x, y + h});
        }
        path.close();
    } else if (tag == u"circle" || tag == u"ellipse") {
        const double cx = length("cx", vw).value_or(0);
        const double cy = length("cy", vh).value_or(0);
        double rx;
        double ry;
        if (tag == u"circle") {
            rx = ry = length("r", diagonal).value_or(0);
        } else {
            rx = length("rx", vw).value_or(-1);
            ry = length("ry", vh).value_or(-1);
            if (rx < 0) rx = ry;
            if (ry < 0) ry = rx;
        }
        if (!(rx > 0) || !(ry > 0)) return;
        path.moveTo({cx + rx, cy});
        appendSvgArc(path, {cx + rx, cy}, rx, ry, 0, false, true, {cx, cy + ry});
        appendSvgArc(path, {cx, cy + ry}, rx, ry, 0, false, true, {cx - rx, cy});
        appendSvgArc(path, {cx - rx, cy}, rx, ry, 0, false, true, {cx, cy - ry});
        appendSvgArc(path, {cx, cy - ry}, rx, ry, 0, false, true, {cx + rx, cy});
        path.close();
    } else if (tag == u"line") {
        path.moveTo({length("x1", vw).value_or(0), length("y1", vh).value_or(0)});
        path.lineTo({length("x2", vw).value_or(0), length("y2", vh).value_or(0)});
    } else {
        const std::vector<double> points = readNumberList(node.attributes.value(u"points"_qs));
        if (points.size() < 2) return;
        path.moveTo({points[0], points[1]});
        for (size_t k = 2; k + 1 < points.size(); k += 2) path.lineTo({points[k], points[k + 1]});
        if (tag == u"polygon") path.close();
    }
    if (path.commands.size() < 2 || !style.visible) return;
    // A line has no inside to fill.
    const bool fill = style.fill.kind != PaintSpec::none && tag != u"line";
    segments_ += qint64(path.commands.size());
    if (segments_ > kMaxPathSegments) {
        fail(QStringLiteral("The SVG file holds too many path segments."));
        return;
    }
    const bool stroke = style.stroke.kind != PaintSpec::none && style.strokeWidth > 0;
    if (!fill && !stroke) return;
    if (!countItem()) return;

    listener_.onPathStart(style.evenOdd ? 1 : 0);
    for (const auto& c : path.commands) {
        switch (c.type) {
            case 'M':
                listener_.onPathMoveTo(c.p[0].x(), c.p[0].y());
                break;
            case 'L':
                listener_.onPathLineTo(c.p[0].x(), c.p[0].y());
                break;
            case 'C':
                listener_.onPathCubicTo(c.p[0].x(), c.p[0].y(), c.p[1].x(), c.p[1].y(), c.p[2].x(),
                                        c.p[2].y());
                break;
            default:
                listener_.onPathClose();
                break;
        }
    }
    listener_.onPathFinished();
    const int pathId = paths_++;
    auto colorOf = [&](const PaintSpec& p) {
        return p.kind == PaintSpec::currentColor ? style.color : p.value;
    };
    if (fill) {
        listener_.onPaint(0, argb(colorOf(style.fill), style.fillOpacity * style.opacity), 0, -1, 0, 0, 4, 0);
        if (!listener_.onDrawPath(pathId, paints_++, -1)) fail(QStringLiteral("Bad path instruction."));
    }
    if (stroke) {
        // Stroke widths follow the drawing's scale, like its coordinates.
        const double scale = std::sqrt(std::fabs(ctm.determinant()));
        listener_.onPaint(0, argb(colorOf(style.stroke), style.strokeOpacity * style.opacity), 1, -1,
                          style.cap, style.join, style.miterLimit,
                          VectorNumberText::toSinglePrecision(style.strokeWidth * scale));
        if (!listener_.onDrawPath(pathId, paints_++, -1)) fail(QStringLiteral("Bad path instruction."));
    }
}

void SvgWalker::drawText(int index, const Style& style, const QTransform& ctm) {
    const SvgNode& node = doc_.nodes[size_t(index)];
    auto first = [&](const SvgNode& n, const char* name, double base) -> std::optional<double> {
        const QString value = n.attributes.value(QString::fromLatin1(name));
        if (value.isEmpty()) return std::nullopt;
        const qsizetype end = value.indexOf(QRegularExpression(u"[\\s,]"_qs));
        return parseLength(end < 0 ? QStringView(value) : QStringView(value).first(end), base,
                           style.fontSize);
    };
    SvgTextPosition position;
    position.reset = true;
    position.x = first(node, "x", viewportWidth_);
    position.y = first(node, "y", viewportHeight_);
    position.dx = first(node, "dx", viewportWidth_);
    position.dy = first(node, "dy", viewportHeight_);
    position.transform = toMatrix4(ctm);
    listener_.onTextPosition(position);
    if (!listener_.onUpdateTextPosition(positions_++)) {
        fail(QStringLiteral("Bad text instruction."));
        return;
    }
    // The last text node with content, whose trailing space is dropped.
    int lastRun = -1;
    std::vector<int> stack{index};
    while (!stack.empty()) {
        const int k = stack.back();
        stack.pop_back();
        const SvgNode& n = doc_.nodes[size_t(k)];
        if (n.tag.isEmpty()) {
            if (!n.text.trimmed().isEmpty() && k > lastRun) lastRun = k;
            continue;
        }
        for (int child : n.children) stack.push_back(child);
    }
    bool spaceBefore = true;
    drawTextChildren(index, style, ctm, lastRun, spaceBefore);
}

void SvgWalker::drawTextChildren(int index, const Style& style, const QTransform& ctm, int lastRun,
                                 bool& spaceBefore) {
    for (int child : doc_.nodes[size_t(index)].children) {
        if (failed_) return;
        const SvgNode& n = doc_.nodes[size_t(child)];
        if (n.tag.isEmpty()) {
            QString text = collapseSpaces(n.text);
            if (spaceBefore && text.startsWith(u' ')) text.remove(0, 1);
            if (child >= lastRun && text.endsWith(u' ')) text.chop(1);
            if (text.isEmpty()) continue;
            spaceBefore = text.endsWith(u' ');
            if (!style.visible) continue;
            if (!countItem()) return;
            listener_.onTextConfig(
                text, style.fontFamily, style.fontSize, style.anchor, style.fontWeight / 100 - 1,
                style.decoration, style.decorationStyle,
                argb(style.decorationColor.value_or(style.fill.kind == PaintSpec::color ? style.fill.value
                                                                                        : style.color),
                     1));
            const int textId = texts_++;
            auto colorOf = [&](const PaintSpec& p) {
                return p.kind == PaintSpec::currentColor ? style.color : p.value;
            };
            std::optional<int> fillId;
            std::optional<int> strokeId;
            if (style.fill.kind != PaintSpec::none) {
                listener_.onPaint(0, argb(colorOf(style.fill), style.fillOpacity * style.opacity), 0, -1, 0,
                                  0, 4, 0);
                fillId = paints_++;
            }
            if (style.stroke.kind != PaintSpec::none && style.strokeWidth > 0) {
                listener_.onPaint(0, argb(colorOf(style.stroke), style.strokeOpacity * style.opacity), 1, -1,
                                  style.cap, style.join, style.miterLimit, style.strokeWidth);
                strokeId = paints_++;
            }
            if (!listener_.onDrawText(textId, fillId, strokeId, std::nullopt))
                fail(QStringLiteral("Bad text instruction."));
            continue;
        }
        if (n.tag != u"tspan" && n.tag != u"textPath" && n.tag != u"a") continue;
        const Style childStyle = computeStyle(n, style);
        if (!childStyle.displayed) continue;
        SvgTextPosition position;
        auto first = [&](const char* name, double base) -> std::optional<double> {
            const QString value = n.attributes.value(QString::fromLatin1(name));
            if (value.isEmpty()) return std::nullopt;
            const std::vector<double> list = readNumberList(value);
            if (list.empty()) return std::nullopt;
            return parseLength(value.split(QRegularExpression(u"[\\s,]+"_qs), Qt::SkipEmptyParts).value(0),
                               base, childStyle.fontSize);
        };
        position.x = first("x", viewportWidth_);
        position.y = first("y", viewportHeight_);
        position.dx = first("dx", viewportWidth_);
        position.dy = first("dy", viewportHeight_);
        if (position.x || position.y || position.dx || position.dy) {
            position.transform = toMatrix4(ctm);
            listener_.onTextPosition(position);
            if (!listener_.onUpdateTextPosition(positions_++)) {
                fail(QStringLiteral("Bad text instruction."));
                return;
            }
        }
        drawTextChildren(child, childStyle, ctm, lastRun, spaceBefore);
    }
}

void SvgWalker::drawImage(const SvgNode& node, const Style& style, const QTransform& ctm) {
    if (!style.visible) return;
    const QString href = node.attributes.value(kHref).trimmed();
    // Embedded data only: an image that points at a file or a server is left out.
    if (!href.startsWith(u"data:", Qt::CaseInsensitive)) return;
    const qsizetype comma = href.indexOf(u',');
    if (comma < 0) return;
    const QString header = href.sliced(5, comma - 5).toLower();
    const QByteArray payload = href.sliced(comma + 1).toLatin1();
    QByteArray bytes;
    if (header.endsWith(u";base64")) {
        auto decoded = QByteArray::fromBase64Encoding(
            QByteArray(payload).replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', ""));
        if (!decoded) return;
        bytes = *decoded;
    } else {
        bytes = QByteArray::fromPercentEncoding(payload);
    }
    if (bytes.isEmpty()) return;
    int format = 5;
    if (header.startsWith(u"image/png"))
        format = 0;
    else if (header.startsWith(u"image/jpeg") || header.startsWith(u"image/jpg"))
        format = 1;
    else if (header.startsWith(u"image/webp"))
        format = 2;
    else if (header.startsWith(u"image/gif"))
        format = 3;
    else if (header.startsWith(u"image/bmp"))
        format = 4;
    auto length = [&](const char* name, double base) {
        return parseLength(node.attributes.value(QString::fromLatin1(name)), base, style.fontSize);
    };
    const double x = length("x", viewportWidth_).value_or(0);
    const double y = length("y", viewportHeight_).value_or(0);
    auto w = length("width", viewportWidth_);
    auto h = length("height", viewportHeight_);
    if (!w || !h) {
        // Without a size the picture's own size in pixels applies.
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (!size.isValid()) return;
        if (!w) w = size.width();
        if (!h) h = size.height();
    }
    if (!(*w > 0) || !(*h > 0)) return;
    if (!countItem()) return;
    const int id = images_++;
    listener_.onImage(id, format, bytes);
    if (!listener_.onDrawImage(id, x, y, *w, *h, toMatrix4(ctm)))
        fail(QStringLiteral("Bad image instruction."));
}

}  // namespace kx

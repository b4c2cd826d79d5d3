/*
 * Walks a parsed SVG tree depth first and turns it into a flat stream of listener calls. run()
 * fixes the page and its transform, then walkChildren and walk recurse, deriving each drawn
 * element's style from its parent's and putting its own transform in front of the inherited one.
 * Instructions name paths, paints, texts, positions and images by number, and the walker's
 * counters follow the order of the calls, so a definition has to be sent before the draw that uses
 * it. The viewport size is shared state that percentages are measured against, replaced while a
 * nested viewport is walked. Errors do not throw: fail() sets a flag that the loops test, and the
 * recursion unwinds.
 */
#include "canvas/vector/svg_walker.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/vector/svg_listener.h"
#include "canvas/vector/svg_path_data_parser.h"
#include "canvas/vector/vector_number_text.h"
#include "foundation/startup/program_end.h"

namespace kx {

using namespace SvgAttributeParsers;

// The computed style of one element. computeStyle starts from a copy of the parent's, so a field
// added here is inherited unless it is reset there, as displayed is. The defaults are what the
// root element starts from.
struct SvgWalker::Style {
    SvgPaintSpec fill{SvgPaintSpec::color, QColor(Qt::black)};
    SvgPaintSpec stroke;
    double fillOpacity = 1;
    double strokeOpacity = 1;
    double opacity = 1;  // group opacity, multiplied down the tree
    bool evenOdd = false;
    double strokeWidth = 1;
    int cap = 0;
    int join = 0;
    double miterLimit = 4;
    // Hidden elements are still walked, since a descendant can turn visibility on again; a false
    // `displayed` cuts off the whole subtree.
    bool visible = true;
    bool displayed = true;
    // Empty until some font-family has been parsed; the listener is then given no family at all.
    std::optional<QString> fontFamily;
    double fontSize = 16;
    int fontWeight = 400;
    double anchor = 0;
    int decoration = 0;
    int decorationStyle = 0;
    std::optional<QColor> decorationColor;
    QColor color = Qt::black;
};

// One command of a shape's outline in the element's own coordinates.
struct SvgPathCommand {
    // 'M', 'L', 'C' or 'Z'. It decides how many entries of p are meaningful: one for 'M' and 'L',
    // three for 'C', none for 'Z'.
    char type;
    QPointF p[3];
};

namespace {

const QString kHref = QStringLiteral("href");

// Multiplies the colour's own alpha by `alpha`, clamps and rounds it, and puts it in the top byte.
// Opaque black at 0.5 gives 127.5, rounded to 128, so 0x80000000.
quint32 argb(const QColor& c, double alpha) {
    const int a = int(std::lround(std::clamp(c.alphaF() * alpha, 0.0, 1.0) * 255));
    return (quint32(a) << 24) | (c.rgb() & 0xFFFFFF);
}

// Spreads the 2D transform over a 4x4 matrix stored column by column, so a shift by (5, 7) ends up
// in elements 12 and 13. The identity becomes nullopt, which the instructions take as no
// transform.
std::optional<SvgMatrix4> toMatrix4(const QTransform& t) {
    if (t.isIdentity()) return std::nullopt;
    return SvgMatrix4{t.m11(), t.m12(), 0, 0, t.m21(), t.m22(), 0, 0, 0, 0, 1, 0, t.dx(), t.dy(), 0, 1};
}

// Stores an outline instead of passing it on at once, so that drawShape can count and reject it,
// and emitPath can check every mapped point, before the listener hears of the path.
class PathCollector : public SvgPathSink {
public:
    std::vector<SvgPathCommand> commands;

    void moveTo(QPointF p) override { commands.push_back({'M', {p}}); }
    void lineTo(QPointF p) override { commands.push_back({'L', {p}}); }
    void cubicTo(QPointF c1, QPointF c2, QPointF p) override { commands.push_back({'C', {c1, c2, p}}); }
    void close() override { commands.push_back({'Z', {}}); }
};

// Line breaks are dropped rather than turned into spaces, tabs become spaces and runs of spaces
// shrink to one: "a\n b" gives "a b", but "a\nb" gives "ab". A single space at either end
// survives, because only drawTextChildren knows what stands next to it.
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

// Tags that walk hands to drawShape. Its last branch reads a `points` list for whatever it has not
// matched by name, so a tag added here needs a branch of its own there.
bool isShape(const QString& tag) {
    return tag == u"path" || tag == u"rect" || tag == u"circle" || tag == u"ellipse" || tag == u"line" ||
           tag == u"polyline" || tag == u"polygon";
}

// Containers whose children are drawn where they stand. A symbol is not among them: it is drawn
// only through walkUse.
bool isRenderedContainer(const QString& tag) {
    return tag == u"g" || tag == u"a" || tag == u"switch" || tag == u"svg";
}

// The gate for walk and walkSwitch. Any other tag, such as defs or a gradient, is passed over
// together with its subtree, though a use can still reach drawable elements inside it by id.
bool isDrawn(const QString& tag) {
    return isShape(tag) || isRenderedContainer(tag) || tag == u"use" || tag == u"text" || tag == u"image";
}

}  // namespace

// The style sheet is parsed once here, since computeStyle queries it for every element it handles.
SvgWalker::SvgWalker(const SvgDocument& document, SvgListener& listener, const QString& localeName)
    : doc_(document), listener_(listener), localeName_(localeName) {
    sheet_.parse(document.styleText);
}

// Keeps the first message, so an error met while unwinding does not replace the cause. It returns
// false so that a bool function can return the call directly; void callers have to return by
// themselves.
bool SvgWalker::fail(const QString& message) {
    if (!failed_) error = message;
    failed_ = true;
    return false;
}

// Called for each use that is followed, painted shape, text run and image, so repeated references
// are charged every time they are drawn. Exactly kMaxDrawnItems items pass; the next one fails the
// walk.
bool SvgWalker::countItem() {
    ProgramEnd::checkStop();
    if (++items_ > kMaxDrawnItems) return fail(QStringLiteral("The SVG file draws too many elements."));
    return true;
}

// The root's page on the canvas and the map of the root's user units onto it. Each side given as a
// length measures what its unit says (see parseRootLength); a side that is missing or a percentage
// follows the other through the view box's proportions. Without a view box, or without a side that
// is a length, the page is the document's own size in logical pixels, as it always was.
SvgWalker::RootPage SvgWalker::rootPage(const SvgNode& root, double fontSize) const {
    const std::optional<QRectF> viewBox = parseViewBox(root.attributes.value(QStringLiteral("viewBox")));
    std::optional<SvgRootLength> width = parseRootLength(root.attributes.value(u"width"_qs), fontSize);
    std::optional<SvgRootLength> height = parseRootLength(root.attributes.value(u"height"_qs), fontSize);
    const auto positive = [](const SvgRootLength& l) {
        return std::isfinite(l.documentPixels) && std::isfinite(l.logicalPixels) && l.documentPixels > 0 &&
               l.logicalPixels > 0;
    };
    // Only one side is a length: the view box supplies the other. With a view box of 200 by 100
    // and a width of 400, the aspect is 0.5 and the height becomes 200, in both pixel measures.
    if (viewBox && width && !height) {
        const double aspect = viewBox->height() / viewBox->width();
        height = SvgRootLength{width->documentPixels * aspect, width->logicalPixels * aspect};
        // Extreme proportions can push the product to zero or infinity. The side then counts as
        // missing, and the page falls back to the document's own size.
        if (!positive(*height)) height.reset();
    } else if (viewBox && height && !width) {
        const double aspect = viewBox->width() / viewBox->height();
        width = SvgRootLength{height->documentPixels * aspect, height->logicalPixels * aspect};
        if (!positive(*width)) width.reset();
    }
    // Builds the page with the given lengths, or, when `sized` is false, as if there were none. A
    // side without a length comes from the view box, or else from the default of 300 by 150; a
    // width of 400 alone, without a view box, gives 400 by 150.
    const auto make = [&](bool sized) {
        RootPage page;
        page.documentWidth = sized && width ? width->documentPixels : viewBox ? viewBox->width() : 300;
        page.documentHeight = sized && height ? height->documentPixels : viewBox ? viewBox->height() : 150;
        const bool both = sized && width && height;
        // Logical pixels count only when both sides have them. Mixing one with a document size
        // would put the two sides in different measures.
        page.size = both ? QSizeF(width->logicalPixels, height->logicalPixels)
                         : QSizeF(page.documentWidth, page.documentHeight);
        // Without a view box the root's user units are document pixels, so the scale is logical
        // over document size, which is 1 when the two are the same.
        page.transform = viewBox ? viewportTransform(root, page.size.width(), page.size.height())
                                 : QTransform::fromScale(page.size.width() / page.documentWidth,
                                                         page.size.height() / page.documentHeight);
        return page;
    };
    RootPage page = make(true);
    const QTransform& t = page.transform;
    // Finite sides can still overflow in the transform, for instance a huge width over a tiny view
    // box. The lengths are then given up and the page takes the document's own size.
    for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
        if (!std::isfinite(v)) return make(false);
    return page;
}

// Returns false only after fail(); a root with display none is a success that draws nothing.
bool SvgWalker::run() {
    if (doc_.nodes.empty()) return fail(QStringLiteral("The file is no SVG document."));
    const SvgNode& root = doc_.nodes[0];
    const Style base;
    // The style is needed before the page, because font-relative root lengths are measured with
    // its font size.
    const Style style = computeStyle(0, base);
    const RootPage page = rootPage(root, style.fontSize);
    // Set before anything is walked, so the page has its size even when the root is not displayed.
    pageSize = page.size;
    // Percentages are measured in the root's user units, hence document pixels here and not
    // page.size; page.transform makes the step to logical pixels.
    setViewport(root, page.documentWidth, page.documentHeight);
    if (!style.displayed) return true;
    walkChildren(0, style, page.transform, 0);
    return !failed_;
}

// Overwrites the shared viewport without saving it; walkViewport does the saving. With a view box
// 200 wide, a width of 50% means 100 units however large the viewport itself is.
void SvgWalker::setViewport(const SvgNode& node, double width, double height) {
    // Inside a view box, user units are the view box's, and so are the percentages.
    const std::optional<QRectF> viewBox = parseViewBox(node.attributes.value(QStringLiteral("viewBox")));
    viewportWidth_ = viewBox ? viewBox->width() : width;
    viewportHeight_ = viewBox ? viewBox->height() : height;
}

// Walks the children of a nested svg or a symbol with its own viewport. There must be no return
// between setViewport and the two restoring lines, or the siblings that follow would measure their
// percentages against the inner viewport.
void SvgWalker::walkViewport(int index, const Style& style, const QTransform& ctm, double width,
                             double height, int useDepth) {
    const SvgNode& node = doc_.nodes[size_t(index)];
    const double outerWidth = viewportWidth_;
    const double outerHeight = viewportHeight_;
    setViewport(node, width, height);
    // In Qt's order the left factor is applied first: view box units to the viewport, then the
    // viewport to the page.
    walkChildren(index, style, viewportTransform(node, width, height) * ctm, useDepth);
    viewportWidth_ = outerWidth;
    viewportHeight_ = outerHeight;
}

// Maps the view box onto a width by height area at the origin, and is the identity without a view
// box. A box of 100 by 100 in 200 by 100 has scales 2 and 1: fitting takes 1 and leaves 100 spare
// units across, of which alignX 0.5 puts 50 on the left; slicing takes 2 and shifts up by 50.
QTransform SvgWalker::viewportTransform(const SvgNode& node, double width, double height) const {
    const std::optional<QRectF> vb = parseViewBox(node.attributes.value(QStringLiteral("viewBox")));
    if (!vb) return QTransform();
    const SvgAspectRatio par =
        parsePreserveAspectRatio(node.attributes.value(QStringLiteral("preserveAspectRatio")));
    double sx = width / vb->width();
    double sy = height / vb->height();
    double tx = -vb->x() * sx;
    double ty = -vb->y() * sy;
    if (!par.none) {
        const double s = par.slice ? std::max(sx, sy) : std::min(sx, sy);
        sx = sy = s;
        tx = -vb->x() * s + (width - vb->width() * s) * par.alignX;
        ty = -vb->y() * s + (height - vb->height() * s) * par.alignY;
    }
    return QTransform(sx, 0, 0, sy, tx, ty);
}

SvgPaintSpec SvgWalker::resolvePaint(const SvgPaintValue& value) const {
    // Plain paints, and references that bring a fallback, are settled by the parsed value alone;
    // the referenced element is not looked up.
    if (!value.isReference || value.hasFallback) return value.paint;
    // Gradients and patterns are not painted: solid black stands in for them. A reference to nothing
    // paints nothing.
    const auto it = doc_.ids.constFind(value.reference);
    if (value.reference.isEmpty() || it == doc_.ids.cend()) return SvgPaintSpec{};
    const QString& tag = doc_.nodes[size_t(*it)].tag;
    if (tag != u"linearGradient" && tag != u"radialGradient" && tag != u"pattern") return SvgPaintSpec{};
    return SvgPaintSpec{SvgPaintSpec::color, QColor(Qt::black)};
}

// Applies all declarations to a copy of the parent's style, weakest first, so the last valid one
// wins. A value that does not parse generally leaves what was there, be it a weaker declaration's
// value or the inherited one.
SvgWalker::Style SvgWalker::computeStyle(int index, const Style& parent) const {
    const SvgNode& node = doc_.nodes[size_t(index)];
    Style s = parent;
    // display is not inherited, so it starts afresh for each element.
    s.displayed = true;
    SvgStyleSheet::Declarations decls;
    // The attributes that act as style properties. Others, such as `d` or `width`, must stay out
    // of the cascade, and a property missing here works only from the sheet or the style
    // attribute.
    static const QStringList properties = {
        u"fill"_qs,           u"fill-opacity"_qs,    u"fill-rule"_qs,
        u"stroke"_qs,         u"stroke-opacity"_qs,  u"stroke-width"_qs,
        u"stroke-linecap"_qs, u"stroke-linejoin"_qs, u"stroke-miterlimit"_qs,
        u"opacity"_qs,        u"display"_qs,         u"visibility"_qs,
        u"font-family"_qs,    u"font-size"_qs,       u"font-weight"_qs,
        u"text-anchor"_qs,    u"text-decoration"_qs, u"color"_qs};
    for (const QString& p : properties)
        if (const auto it = node.attributes.constFind(p); it != node.attributes.cend())
            decls.push_back({p, *it, false});
    // Cascade order: attributes, sheet, style attribute, then the !important ones of sheet and style.
    const SvgStyleSheet::Declarations fromSheet = sheet_.matching(doc_, index);
    SvgStyleSheet::Declarations inline_;
    if (const auto it = node.attributes.constFind(u"style"_qs); it != node.attributes.cend())
        inline_ = SvgStyleSheet::parseDeclarations(*it);
    const SvgStyleSheet::Declarations* groups[] = {&fromSheet, &inline_};
    // The importance loop is the outer one, so both groups' normal declarations come before either
    // group's important ones. A sheet's "fill: red !important" thus beats "fill: blue" in the
    // style attribute, while an important fill there beats both.
    for (bool important : {false, true})
        for (const SvgStyleSheet::Declarations* group : groups)
            for (const auto& d : *group)
                if (d.important == important) decls.push_back(d);
    // The base for percentages that are neither horizontal nor vertical: the diagonal over the
    // square root of 2. A viewport of 300 by 400 has a diagonal of 500 and gives about 353.6.
    const double diagonal = std::hypot(viewportWidth_, viewportHeight_) / std::numbers::sqrt2;
    for (const auto& [name, rawValue, important] : decls) {
        const QStringView v = QStringView(rawValue).trimmed();
        const bool inherit = v == u"inherit";
        if (name == u"fill") {
            // s.fill may already hold a weaker declaration's value, so inherit has to go back to
            // the parent explicitly.
            if (inherit)
                s.fill = parent.fill;
            else if (auto p = parsePaint(v))
                s.fill = resolvePaint(*p);
        } else if (name == u"stroke") {
            if (inherit)
                s.stroke = parent.stroke;
            else if (auto p = parsePaint(v))
                s.stroke = resolvePaint(*p);
        } else if (name == u"fill-opacity") {
            if (auto o = parseOpacity(v)) s.fillOpacity = *o;
        } else if (name == u"stroke-opacity") {
            if (auto o = parseOpacity(v)) s.strokeOpacity = *o;
        } else if (name == u"opacity") {
            // Multiplied with the parent's opacity, not with s.opacity, so several declarations on
            // one element replace each other. Under a parent of 0.5, an attribute of 0.5 followed
            // by a style of 0.8 gives 0.4, not 0.2.
            if (auto o = parseOpacity(v)) s.opacity = parent.opacity * *o;
        } else if (name == u"fill-rule") {
            if (auto r = parseFillRule(v)) s.evenOdd = *r;
        } else if (name == u"stroke-width") {
            // A negative width is treated like one that does not parse: the earlier value stays.
            if (auto w = parseLength(v, diagonal, s.fontSize); w && *w >= 0) s.strokeWidth = *w;
        } else if (name == u"stroke-linecap") {
            if (auto c = parseLineCap(v)) s.cap = *c;
        } else if (name == u"stroke-linejoin") {
            if (auto j = parseLineJoin(v)) s.join = *j;
        } else if (name == u"stroke-miterlimit") {
            if (auto m = parseLength(v, 0, 0); m && *m >= 1) s.miterLimit = *m;
        } else if (name == u"display") {
            if (v == u"none") s.displayed = false;
        } else if (name == u"visibility") {
            if (v == u"hidden" || v == u"collapse") s.visible = false;
            if (v == u"visible") s.visible = true;
        } else if (name == u"font-family") {
            if (auto f = parseFontFamily(v)) s.fontFamily = *f;
        } else if (name == u"font-size") {
            // Relative sizes are measured against the parent's size, so 150% declared twice on one
            // element under 16 gives 24, not 36.
            if (auto f = parseFontSize(v, parent.fontSize)) s.fontSize = *f;
        } else if (name == u"font-weight") {
            if (auto w = parseFontWeight(v, parent.fontWeight)) s.fontWeight = *w;
        } else if (name == u"text-anchor") {
            if (auto a = parseTextAnchor(v)) s.anchor = *a;
        } else if (name == u"text-decoration") {
            const SvgTextDecorationValue d = parseTextDecoration(v);
            // The lines are replaced outright, whereas style and colour keep their earlier values
            // when the declaration leaves them out.
            s.decoration = d.lines;
            if (d.style) s.decorationStyle = *d.style;
            if (d.color) s.decorationColor = *d.color;
        } else if (name == u"color") {
            // currentColor is resolved only when something is drawn, so it does not matter that
            // `color` may come after the fill or stroke that refers to it.
            if (auto c = parseColor(v)) s.color = *c;
        }
    }
    return s;
}

void SvgWalker::walkChildren(int index, const Style& style, const QTransform& ctm, int useDepth) {
    for (int child : doc_.nodes[size_t(index)].children) {
        // Tested before each child, so after a failure no further sibling is drawn at any level of
        // the recursion.
        if (failed_) return;
        walk(child, style, ctm, useDepth);
    }
}

// Draws one element and its subtree. useDepth is passed on unchanged here and grows only in
// walkUse.
void SvgWalker::walk(int index, const Style& parent, const QTransform& parentCtm, int useDepth) {
    const SvgNode& node = doc_.nodes[size_t(index)];
    const QString& tag = node.tag;
    if (!isDrawn(tag)) return;
    const Style style = computeStyle(index, parent);
    if (!style.displayed) return;
    QTransform ctm = parentCtm;
    // The element's own transform comes first and the inherited one after it: a shift by 10 inside
    // a parent scaled by 2 moves the element by 20.
    if (const auto it = node.attributes.constFind(u"transform"_qs); it != node.attributes.cend())
        ctm = parseTransform(*it) * parentCtm;
    if (isShape(tag)) {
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
        // A missing width or height means the whole surrounding viewport.
        const double w = length("width", viewportWidth_, viewportWidth_);
        const double h = length("height", viewportHeight_, viewportHeight_);
        // An empty viewport draws nothing, and a view box could not be scaled into it.
        if (w <= 0 || h <= 0) return;
        walkViewport(index, style, QTransform::fromTranslate(x, y) * ctm, w, h, useDepth);
    } else if (tag == u"switch") {
        walkSwitch(node, style, ctm, useDepth);
    } else {
        walkChildren(index, style, ctm, useDepth);
    }
}

void SvgWalker::walkSwitch(const SvgNode& node, const Style& style, const QTransform& ctm, int useDepth) {
    // Only the first alternative whose conditions hold; the others are fallbacks for it. Foreign
    // content cannot be drawn, so its fallback stands in for it.
    for (int child : node.children) {
        const SvgNode& alternative = doc_.nodes[size_t(child)];
        if (!isDrawn(alternative.tag)) continue;
        const auto& a = alternative.attributes;
        if (const auto it = a.constFind(u"systemLanguage"_qs);
            it != a.cend() && !matchesSystemLanguage(*it, localeName_))
            continue;
        if (const auto it = a.constFind(u"requiredFeatures"_qs);
            it != a.cend() && !supportsRequiredFeatures(*it))
            continue;
        // No extension is supported, and an empty list fails as well.
        if (a.contains(u"requiredExtensions"_qs)) continue;
        // The choice is final: even if this alternative turns out to be hidden or empty, later
        // ones are not tried.
        walk(child, style, ctm, useDepth);
        return;
    }
}

// Draws the referenced element as if it were a child of the use: it inherits the use's style, not
// that of its place in the document. Style sheet selectors still match it by its own index, thus
// by its original ancestors.
void SvgWalker::walkUse(const SvgNode& node, const Style& style, const QTransform& ctm, int useDepth) {
    const QString href = node.attributes.value(kHref).trimmed();
    // Only references inside this document; files and URLs are never fetched.
    if (!href.startsWith(u'#')) return;
    const auto it = doc_.ids.constFind(href.sliced(1));
    if (it == doc_.ids.cend()) return;
    const int target = *it;
    // Bounds the recursion through chains of different targets, which the cycle test below does
    // not stop. Unlike a cycle, it fails the whole walk.
    if (useDepth >= kMaxUseDepth) {
        fail(QStringLiteral("The SVG file nests its references too deeply."));
        return;
    }
    if (useStack_.contains(target)) return;  // a reference cycle draws nothing more
    // Depth alone does not bound the work: groups that each hold two uses of the next one give 2,
    // 4, then 8 copies. Counting the uses themselves also covers those that end in nothing drawn.
    if (!countItem()) return;
    const double x = parseLength(node.attributes.value(u"x"_qs), viewportWidth_, style.fontSize).value_or(0);
    const double y = parseLength(node.attributes.value(u"y"_qs), viewportHeight_, style.fontSize).value_or(0);
    // x and y act inside the use's own transform, so they are scaled and rotated with it.
    const QTransform placed = QTransform::fromTranslate(x, y) * ctm;
    // Holds the targets being drawn at this moment. It must be popped on every way out, or later
    // uses of the same target would be taken for cycles; a target used twice side by side is fine.
    useStack_.push_back(target);
    const SvgNode& referenced = doc_.nodes[size_t(target)];
    // walk would skip a symbol, so its style is computed here, and the use supplies the size of
    // its viewport.
    if (referenced.tag == u"symbol") {
        const Style symbolStyle = computeStyle(target, style);
        if (symbolStyle.displayed) {
            const double w = parseLength(node.attributes.value(u"width"_qs), viewportWidth_, style.fontSize)
                                 .value_or(viewportWidth_);
            const double h = parseLength(node.attributes.value(u"height"_qs), viewportHeight_, style.fontSize)
                                 .value_or(viewportHeight_);
            walkViewport(target, symbolStyle, placed, w, h, useDepth + 1);
        }
    } else {
        walk(target, style, placed, useDepth + 1);
    }
    useStack_.pop_back();
}

// Builds the outline in the element's own coordinates, then sends it once and draws it up to two
// times, first the fill and then the stroke on top, both naming the same path.
void SvgWalker::drawShape(const SvgNode& node, const Style& style, const QTransform& ctm) {
    PathCollector path;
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
        // Written as a negated comparison so that NaN is rejected too, as are missing sides, which
        // count as 0.
        if (!(w > 0) || !(h > 0)) return;
        auto rx = length("rx", vw);
        auto ry = length("ry", vh);
        if (rx && *rx < 0) rx.reset();
        if (ry && *ry < 0) ry.reset();
        // A missing or negative radius takes the other one's value, and each is then limited to
        // half its side. With only rx = 5 on a rectangle of 20 by 6, both start as 5 and ry
        // becomes 3.
        double rxv = rx ? *rx : ry.value_or(0);
        double ryv = ry ? *ry : rx.value_or(0);
        rxv = std::min(rxv, w / 2);
        ryv = std::min(ryv, h / 2);
        if (rxv > 0 && ryv > 0) {
            // Runs from the top edge clockwise on the page, y pointing down. Each arc is given its
            // start explicitly, which has to be the point the line before it ended on.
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
            // -1 marks a missing radius, which takes the other's value below. If both are missing
            // they stay negative and the ellipse is dropped.
            rx = length("rx", vw).value_or(-1);
            ry = length("ry", vh).value_or(-1);
            if (rx < 0) rx = ry;
            if (ry < 0) ry = rx;
        }
        if (!(rx > 0) || !(ry > 0)) return;
        // Four quarter arcs, because a single arc whose ends coincide would not describe a full
        // turn.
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
        // Takes whole pairs only: "0,0 10,0 10" gives a move and one line, and the odd fifth
        // number is ignored.
        for (size_t k = 2; k + 1 < points.size(); k += 2) path.lineTo({points[k], points[k + 1]});
        if (tag == u"polygon") path.close();
    }
    // A lone command is at most a move, which leaves nothing to draw.
    if (path.commands.size() < 2 || !style.visible) return;
    // A line has no inside to fill.
    const bool fill = style.fill.kind != SvgPaintSpec::none && tag != u"line";
    // Added up over the whole walk and before the paints are looked at, so unpainted shapes count
    // as well, and a shape drawn through several uses counts each time.
    segments_ += qint64(path.commands.size());
    if (segments_ > kMaxPathSegments) {
        fail(QStringLiteral("The SVG file holds too many path segments."));
        return;
    }
    const bool stroke = style.stroke.kind != SvgPaintSpec::none && style.strokeWidth > 0;
    if (!fill && !stroke) return;
    if (!countItem()) return;

    auto colorOf = [&](const SvgPaintSpec& p) {
        return p.kind == SvgPaintSpec::currentColor ? style.color : p.value;
    };
    // A stroke stays a stroke under any transform, a stretch or a skew included: the laser traces the
    // line rather than filling a band around it. Its width takes the transform's uniform part.
    const double strokeScale = std::sqrt(std::fabs(ctm.determinant()));
    // Flattened to a line or a point, a stroke has no width left to show.
    const bool drawStroke = stroke && strokeScale > 0;
    // Tested again because the stroke may have been the only paint, as it is for a line.
    if (!fill && !drawStroke) return;
    // No failure: a shape whose points do not fit is skipped and the walk goes on, with paths_
    // unchanged.
    if (!emitPath(path.commands, ctm, style.evenOdd)) return;
    // emitPath has just counted this path, so its number is one less than the counter.
    const int pathId = paths_ - 1;
    if (fill) {
        // Each onPaint call takes the next paint number, so it must stay paired with exactly one
        // paints_++. The third argument is 0 for a fill and 1 for a stroke; the stroke settings
        // after it are mere defaults here.
        listener_.onPaint(0, argb(colorOf(style.fill), style.fillOpacity * style.opacity), 0, -1, 0, 0, 4, 0);
        if (!listener_.onDrawPath(pathId, paints_++, -1)) fail(QStringLiteral("Bad path instruction."));
    }
    if (!drawStroke) return;
    listener_.onPaint(0, argb(colorOf(style.stroke), style.strokeOpacity * style.opacity), 1, -1, style.cap,
                      style.join, style.miterLimit,
                      VectorNumberText::toSinglePrecision(style.strokeWidth * strokeScale));
    if (!listener_.onDrawPath(pathId, paints_++, -1)) fail(QStringLiteral("Bad path instruction."));
}

// Works in two passes: all points are mapped and checked first, and only then is the path sent,
// because a path already begun with the listener could not be withdrawn. Returns false without
// calling fail().
bool SvgWalker::emitPath(const std::vector<SvgPathCommand>& commands, const QTransform& ctm, bool evenOdd) {
    // The page's logical pixels as the single-precision values the instructions carry. A point beyond what
    // they hold would reach the drawing as infinity, which no element can keep: the shape is left out.
    mapped_.clear();
    for (const auto& c : commands) {
        // The second pass steps through mapped_ by these same counts; if the two disagreed, points
        // would go to the wrong commands.
        const int count = c.type == 'C' ? 3 : c.type == 'Z' ? 0 : 1;
        for (int k = 0; k < count; ++k) {
            const QPointF q = ctm.map(c.p[k]);
            const QPointF p(VectorNumberText::toSinglePrecision(q.x()),
                            VectorNumberText::toSinglePrecision(q.y()));
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
            mapped_.push_back(p);
        }
    }
    listener_.onPathStart(evenOdd ? 1 : 0);
    const QPointF* p = mapped_.data();
    for (const auto& c : commands) {
        switch (c.type) {
            case 'M':
                listener_.onPathMoveTo(p[0].x(), p[0].y());
                p += 1;
                break;
            case 'L':
                listener_.onPathLineTo(p[0].x(), p[0].y());
                p += 1;
                break;
            case 'C':
                listener_.onPathCubicTo(p[0].x(), p[0].y(), p[1].x(), p[1].y(), p[2].x(), p[2].y());
                p += 3;
                break;
            default:
                listener_.onPathClose();
                break;
        }
    }
    listener_.onPathFinished();
    // Counts only paths that were sent, which keeps the numbers in step with the listener's.
    ++paths_;
    return true;
}

// Sends the starting position, finds the last run with content, then lets drawTextChildren emit
// the runs. Unlike shapes, text is not mapped here: its coordinates stay in user units and the
// matrix travels with the position.
void SvgWalker::drawText(int index, const Style& style, const QTransform& ctm) {
    const SvgNode& node = doc_.nodes[size_t(index)];
    auto first = [&](const SvgNode& n, const char* name, double base) {
        return parseFirstLength(n.attributes.value(QString::fromLatin1(name)), base, style.fontSize);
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
    // The stack visits nodes out of document order, so the highest index is taken as the last run.
    // This relies on nodes being numbered in document order.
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
    // Starts as true so that the text's leading space is dropped.
    bool spaceBefore = true;
    drawTextChildren(index, style, ctm, lastRun, spaceBefore);
}

// Emits the text runs below one element, recursing into spans. spaceBefore is shared by reference,
// so spaces collapse across element borders: "a " followed by a span holding " b" gives "a " and
// "b".
void SvgWalker::drawTextChildren(int index, const Style& style, const QTransform& ctm, int lastRun,
                                 bool& spaceBefore) {
    for (int child : doc_.nodes[size_t(index)].children) {
        if (failed_) return;
        const SvgNode& n = doc_.nodes[size_t(child)];
        if (n.tag.isEmpty()) {
            QString text = collapseSpaces(n.text);
            if (spaceBefore && text.startsWith(u' ')) text.remove(0, 1);
            // Nodes after the last run hold only blanks, and this empties them as well.
            if (child >= lastRun && text.endsWith(u' ')) text.chop(1);
            if (text.isEmpty()) continue;
            // Updated before the visibility test, so hidden text still takes part in collapsing
            // spaces.
            spaceBefore = text.endsWith(u' ');
            if (!style.visible) continue;
            if (!countItem()) return;
            // The weight is sent as a step from 0: 400 becomes 3 and 700 becomes 6. Without a
            // colour of its own, the decoration takes a solid fill's colour, else the current
            // colour, and no opacity is applied to it.
            listener_.onTextConfig(
                text, style.fontFamily, style.fontSize, style.anchor, style.fontWeight / 100 - 1,
                style.decoration, style.decorationStyle,
                argb(style.decorationColor.value_or(style.fill.kind == SvgPaintSpec::color ? style.fill.value
                                                                                           : style.color),
                     1));
            const int textId = texts_++;
            auto colorOf = [&](const SvgPaintSpec& p) {
                return p.kind == SvgPaintSpec::currentColor ? style.color : p.value;
            };
            // Left empty when there is no such paint; the run is sent even if both are empty.
            std::optional<int> fillId;
            std::optional<int> strokeId;
            if (style.fill.kind != SvgPaintSpec::none) {
                listener_.onPaint(0, argb(colorOf(style.fill), style.fillOpacity * style.opacity), 0, -1, 0,
                                  0, 4, 0);
                fillId = paints_++;
            }
            if (style.stroke.kind != SvgPaintSpec::none && style.strokeWidth > 0) {
                // The stroke width is not scaled here, unlike in drawShape, since the position's
                // matrix applies to the text as a whole.
                listener_.onPaint(0, argb(colorOf(style.stroke), style.strokeOpacity * style.opacity), 1, -1,
                                  style.cap, style.join, style.miterLimit, style.strokeWidth);
                strokeId = paints_++;
            }
            if (!listener_.onDrawText(textId, fillId, strokeId, std::nullopt))
                fail(QStringLiteral("Bad text instruction."));
            continue;
        }
        // Other elements inside text are skipped with all their content and leave spaceBefore
        // untouched.
        if (n.tag != u"tspan" && n.tag != u"textPath" && n.tag != u"a") continue;
        const Style childStyle = computeStyle(child, style);
        if (!childStyle.displayed) continue;
        SvgTextPosition position;
        auto first = [&](const char* name, double base) {
            return parseFirstLength(n.attributes.value(QString::fromLatin1(name)), base, childStyle.fontSize);
        };
        position.x = first("x", viewportWidth_);
        position.y = first("y", viewportHeight_);
        position.dx = first("dx", viewportWidth_);
        position.dy = first("dy", viewportHeight_);
        // A span without any coordinate sends no position, so its text simply continues after the
        // run before it.
        if (position.x || position.y || position.dx || position.dy) {
            // The text element's matrix is sent again with each new position; the span's own
            // transform attribute is not read.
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

// Sends the embedded bytes undecoded, followed by a draw in the element's units with the transform
// beside it.
void SvgWalker::drawImage(const SvgNode& node, const Style& style, const QTransform& ctm) {
    if (!style.visible) return;
    // Embedded data only: an image that points at a file or a server is left out.
    std::optional<SvgDataUrl> data = parseDataUrl(node.attributes.value(kHref));
    if (!data) return;
    auto length = [&](const char* name, double base) {
        return parseLength(node.attributes.value(QString::fromLatin1(name)), base, style.fontSize);
    };
    const double x = length("x", viewportWidth_).value_or(0);
    const double y = length("y", viewportHeight_).value_or(0);
    auto w = length("width", viewportWidth_);
    auto h = length("height", viewportHeight_);
    // Each missing side is filled in separately, without keeping proportions: a picture of 100 by
    // 50 with only a width of 200 is drawn 200 by 50.
    if (!w || !h) {
        // Without a size the picture's own size in pixels applies.
        QBuffer buffer(&data->bytes);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        // Data whose size cannot be read is left out quietly. When both sides are given, the data
        // is not examined here at all.
        if (!size.isValid()) return;
        if (!w) w = size.width();
        if (!h) h = size.height();
    }
    // An explicit zero or negative size draws nothing; this comes before countItem, so such an
    // image costs no item and no number.
    if (!(*w > 0) || !(*h > 0)) return;
    if (!countItem()) return;
    const int id = images_++;
    listener_.onImage(id, data->format, data->bytes);
    if (!listener_.onDrawImage(id, x, y, *w, *h, toMatrix4(ctm)))
        fail(QStringLiteral("Bad image instruction."));
}

}  // namespace kx

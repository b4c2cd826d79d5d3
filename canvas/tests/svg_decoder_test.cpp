/*
 * Decodes small SVG documents held in strings and checks what they draw. decode() hooks an
 * SvgListener, runs decodeSvgString and writes each drawn path, text or image as one line, keeping
 * boxes, paints and text settings aside for finer checks. runCases() compares those lines with a
 * table and also demands a complete decode, while tests that need bounds or single fields call
 * decode() themselves. The later tests feed in broken or exploding documents, drive the listener
 * by hand and load an icon as a picture.
 */
#include "canvas/vector/svg_decoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <cmath>
#include <string>

#include "canvas/vector/svg_document.h"
#include "canvas/vector/vector_number_text.h"
#include "canvas/vector/vector_string_ex.h"

using namespace kx;

namespace {

// items gets one entry per draw, but the other lists grow just when a draw brings that kind of
// data. Equal indices therefore mean the same draw only in documents where every draw supplies it,
// such as one made of text alone.
struct Decoded {
    SvgDecodeResponse response;
    QStringList items;
    QStringList outlines;  // paths by paint and bounds, where the path data itself is too long to read
    std::vector<QRectF> boxes;
    std::vector<SvgTextConfig> texts;
    std::vector<SvgPaint> paints;
};

// The locale defaults to a fixed one, so that systemLanguage conditions don't follow the machine
// the test runs on.
Decoded decode(const QString& svg, const QString& locale = u"en_US"_qs) {
    Decoded d;
    SvgListener listener;
    // Captures d by reference, so the listener must not outlive this function; being a local, it
    // doesn't.
    listener.onDrawElement = [&](const SvgDrawItem& item, const std::optional<QString>& data,
                                 const std::optional<SvgPaint>& paint, const std::optional<QRectF>& bounds) {
        if (bounds) d.boxes.push_back(*bounds);
        if (paint) d.paints.push_back(*paint);
        if (std::holds_alternative<QPainterPath>(item)) {
            QString s = QStringLiteral("path ") + data.value_or(QStringLiteral("?"));
            s += paint->style == SvgPaintStyle::fill ? QStringLiteral(" fill ") : QStringLiteral(" stroke ");
            s += QString::number(paint->color, 16).toUpper();
            if (paint->style == SvgPaintStyle::stroke)
                s += QStringLiteral(" w") +
                     QString::fromStdString(VectorNumberText::doubleToString(paint->strokeWidth));
            d.items << s;
            const QRectF r = std::get<QPainterPath>(item).boundingRect();
            // Six significant digits hide rounding noise from the transforms: 2 × cos 30° reads
            // 1.73205.
            auto n = [](double v) { return QString::number(v, 'g', 6); };
            // Reuses the line just built from its paint word onwards, which drops the path data;
            // the added 1 skips the leading space. The result reads like: fill FF000000 bounds 0 0
            // 30 10.
            d.outlines << s.sliced(s.indexOf(paint->style == SvgPaintStyle::fill ? u" fill " : u" stroke ") +
                                   1) +
                              u" bounds %1 %2 %3 %4"_qs.arg(n(r.x()), n(r.y()), n(r.width()), n(r.height()));
        } else if (const auto* text = std::get_if<SvgTextConfig>(&item)) {
            d.texts.push_back(*text);
            d.items << QStringLiteral("text ") + text->text;
        } else {
            // Prints the byte count alone, since the encoded image would be unreadable in a
            // failure message.
            d.items << QStringLiteral("image %1 bytes").arg(std::get<QByteArray>(item).size());
        }
    };
    d.response = decodeSvgString(svg, listener, locale);
    return d;
}

// Declares both namespaces, so bodies may use href as well as xlink:href. Root attributes set the
// page size and view box; in the cases without them, body coordinates come out unscaled.
QString svg(const QString& body, const QString& rootAttributes = {}) {
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" ") +
           rootAttributes + QStringLiteral(">") + body + QStringLiteral("</svg>");
}

// expected holds one line per draw in drawing order. An empty list means that the document is read
// in full and draws nothing.
struct SvgDecoderCase {
    const char* name;
    QString document;
    QStringList expected;
};

void runCases(const std::vector<SvgDecoderCase>& cases, const QString& locale = u"en_US"_qs) {
    for (const SvgDecoderCase& c : cases) {
        const Decoded d = decode(c.document, locale);
        // Without this check, a document that failed before its first draw would pass as one that
        // rightly draws nothing.
        EXPECT_TRUE(d.response.complete) << c.name << ": " << d.response.error.toStdString();
        // Joined into one text, so a missing, extra or reordered draw fails as well as a wrong
        // one.
        EXPECT_EQ(d.items.join(u'\n').toStdString(), c.expected.join(u'\n').toStdString()) << c.name;
    }
}

}  // namespace

// Several cases are about what must not appear: a line encloses no area, so its red fill draws
// nothing, and a rectangle of zero width is left out. A malformed path keeps the segments before
// the bad token, and the document still counts as complete.
TEST(SvgDecoding, ShapesBecomePathDataWithTheirPaints) {
    // Opacities multiply along the tree: 0.5 × 0.5 = 0.25, and 0.25 × 255 rounds to 64, hex 40.
    // The quadratic with control (3, 3) becomes a cubic whose controls lie two thirds of the way
    // from each end to it, giving (2, 2) and (4, 2). Coordinates pass through single precision,
    // which is why 0.1 prints as 0.10000000149011612.
    runCases({
        {"filled rect",
         svg(u"<rect x='10' y='20' width='30' height='40'/>"_qs),
         {u"path M10.0 20.0L40.0 20.0L40.0 60.0L10.0 60.0z fill FF000000"_qs}},
        {"fill and stroke",
         svg(u"<line x1='0' y1='0' x2='5' y2='0' fill='#f00' stroke='blue' stroke-width='2'/>"_qs),
         {u"path M0.0 0.0L5.0 0.0 stroke FF0000FF w2.0"_qs}},
        {"polygon and polyline",
         svg(u"<polygon points='0,0 4,0 4,4'/><polyline points='1 1 2 2' fill='none' stroke='black'/>"_qs),
         {u"path M0.0 0.0L4.0 0.0L4.0 4.0z fill FF000000"_qs,
          u"path M1.0 1.0L2.0 2.0 stroke FF000000 w1.0"_qs}},
        {"single precision coordinates",
         svg(u"<path d='M0.1 0L1 1'/>"_qs),
         {u"path M0.10000000149011612 0.0L1.0 1.0 fill FF000000"_qs}},
        {"relative path and quadratic",
         svg(u"<path d='m0 0 q 3 3 6 0 z'/>"_qs),
         {u"path M0.0 0.0C2.0 2.0 4.0 2.0 6.0 0.0z fill FF000000"_qs}},
        {"malformed path keeps what was read",
         svg(u"<path d='M0 0 L5 5 L#'/>"_qs),
         {u"path M0.0 0.0L5.0 5.0 fill FF000000"_qs}},
        {"nothing to paint",
         svg(u"<rect width='5' height='5' fill='none'/><rect width='0' height='5'/>"_qs),
         {}},
        {"display none hides the subtree", svg(u"<g display='none'><rect width='5' height='5'/></g>"_qs), {}},
        {"opacity multiplies",
         svg(u"<g opacity='0.5'><rect width='1' height='1' fill='#00ff00' fill-opacity='0.5'/></g>"_qs),
         {u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill 4000FF00"_qs}},
        {"even-odd and rgb()",
         svg(u"<rect width='1' height='1' fill='rgb(255, 0, 0)' fill-rule='evenodd'/>"_qs),
         {u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill FFFF0000"_qs}},
        {"current colour",
         svg(u"<g color='red'><rect width='1' height='1' fill='currentColor'/></g>"_qs),
         {u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill FFFF0000"_qs}},
    });
}

TEST(SvgDecoding, ReadsTheHeadersOfDrawingProgramExports) {
    // The namespace is given through an entity from the internal DTD, so it must be expanded
    // before the root can be known as SVG. The style sheet sits in a CDATA section, and the green
    // fill proves that it was read.
    const QString exported =
        u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Generator: a drawing program -->\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n"
        "<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">]>\n"
        "<svg version=\"1.1\" xmlns=\"&ns_svg;\" x=\"0px\" y=\"0px\" width=\"20px\" height=\"10px\">"
        "<style type=\"text/css\"><![CDATA[ .st0{fill:#00FF00;} ]]></style>"
        "<rect class=\"st0\" width=\"20\" height=\"10\"/></svg>"_qs;
    const Decoded d = decode(exported);
    EXPECT_TRUE(d.response.complete) << d.response.error.toStdString();
    EXPECT_EQ(d.items, QStringList{u"path M0.0 0.0L20.0 0.0L20.0 10.0L0.0 10.0z fill FF00FF00"_qs});
}

// A circle is four quarter arcs starting at its rightmost point, 10 + 5 = 15. The rounded
// rectangle has four corner curves and four straight sides; it gives just rx, so ry has to follow
// it.
TEST(SvgDecoding, CirclesAndRoundedCornersAreCubics) {
    const Decoded d = decode(svg(u"<circle cx='10' cy='10' r='5'/><rect width='10' height='10' rx='2'/>"_qs));
    // An assertion, because the lines below index both items.
    ASSERT_EQ(d.items.size(), 2);
    EXPECT_EQ(d.items[0].count(u'C'), 4);
    EXPECT_TRUE(d.items[0].startsWith(u"path M15.0 10.0C"));
    EXPECT_EQ(d.items[1].count(u'C'), 4);
    EXPECT_EQ(d.items[1].count(u'L'), 4);
}

// Covers the ways in which something other than the element itself shapes its drawing: ancestors,
// style rules, use and switch.
TEST(SvgDecoding, TransformsStylesAndReferencesApply) {
    // Transforms apply from right to left: rotate(90) sends (1, 0) to (0, 1), then translate(5 5)
    // to (5, 6). Among the rules, class beats type, id beats class, and the style attribute beats
    // both the class rule and the fill attribute. The cycle draws three squares: a reaches b's
    // square through its use, b reaches its own square again through a, and b then draws it
    // directly. The repeated reference is cut inside each chain.
    runCases({
        {"group transforms compose",
         svg(u"<g transform='translate(10,0)'><rect transform='scale(2)' width='1' height='1'/></g>"_qs),
         {u"path M10.0 0.0L12.0 0.0L12.0 2.0L10.0 2.0z fill FF000000"_qs}},
        {"transform list order",
         svg(u"<line x2='1' stroke='red' transform='translate(5 5) rotate(90)'/>"_qs),
         {u"path M5.0 5.0L5.0 6.0 stroke FFFF0000 w1.0"_qs}},
        {"matrix and stroke scale",
         svg(u"<line x2='1' stroke='red' transform='matrix(3 0 0 3 0 0)'/>"_qs),
         {u"path M0.0 0.0L3.0 0.0 stroke FFFF0000 w3.0"_qs}},
        {"inheritance",
         svg(u"<g fill='blue' stroke='red'><rect width='1' height='1' stroke='none'/></g>"_qs),
         {u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill FF0000FF"_qs}},
        {"style sheet by class and id, style attribute last",
         svg(u"<style>/* c */ rect{fill:#111} .a{fill:#222} #b{fill:#333} g > rect{fill:#444}</style>"
             "<rect class='a' width='1' height='1'/><rect id='b' class='a' width='1' height='1'/>"
             "<rect id='c' class='a' width='1' height='1' style='fill:#555' fill='#666'/>"_qs),
         {u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill FF222222"_qs,
          u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill FF333333"_qs,
          u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill FF555555"_qs}},
        {"use with offset and inherited paint",
         svg(u"<defs><path id='p' d='M0 0 L1 0'/></defs><use xlink:href='#p' x='5' y='1' fill='none' stroke='red'/>"_qs),
         {u"path M5.0 1.0L6.0 1.0 stroke FFFF0000 w1.0"_qs}},
        {"use of a symbol",
         svg(u"<symbol id='s' viewBox='0 0 1 1'><rect width='1' height='1'/></symbol><use href='#s' width='2' height='2'/>"_qs),
         {u"path M0.0 0.0L2.0 0.0L2.0 2.0L0.0 2.0z fill FF000000"_qs}},
        {"reference cycles stop",
         svg(u"<g id='a'><use href='#b'/></g><g id='b'><use href='#a'/><rect width='1' height='1'/></g>"_qs),
         {u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill FF000000"_qs,
          u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill FF000000"_qs,
          u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill FF000000"_qs}},
        {"outside references are not followed",
         svg(u"<use href='other.svg#p'/><use href='#missing'/>"_qs),
         {}},
        {"switch draws its first alternative",
         svg(u"<switch><foreignObject><p/></foreignObject><rect width='1' height='1'/><rect width='2' height='2'/></switch>"_qs),
         {u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill FF000000"_qs}},
        {"foreign markup is skipped",
         svg(u"<x:meta xmlns:x='urn:x'><rect width='1' height='1'/></x:meta>"_qs),
         {}},
    });
}

TEST(SvgDecoding, UnitsAreConvertedToDocumentPixels) {
    // The page is 100 mm, or 629.92 pixels at 160 an inch, over 100 units, so 10 units give 62.99.
    // Lengths inside the drawing count 96 to the inch, making 2mm 7.559. In the last case the
    // scale is the smaller of 40/10 and 20/10, so 2; the drawing is 20 wide, and the 20 left over
    // is split, giving x from 10 to 30.
    runCases({
        // The root's page is the canvas's: 10 mm in logical pixels, at 160 an inch.
        {"millimetre page with a view box",
         svg(u"<line x2='10' stroke='red' stroke-width='1'/>"_qs,
             u"width='100mm' height='100mm' viewBox='0 0 100 100'"_qs),
         {u"path M0.0 0.0L62.99212646484375 0.0 stroke FFFF0000 w6.299212455749512"_qs}},
        {"lengths with units",
         svg(u"<rect x='1in' y='72pt' width='2.54cm' height='6pc'/>"_qs),
         {u"path M96.0 96.0L192.0 96.0L192.0 192.0L96.0 192.0z fill FF000000"_qs}},
        {"stroke width in a style",
         svg(u"<line x2='1' style='stroke:red;stroke-width:2mm'/><line x2='1' style='stroke:red;stroke-width: 1in'/>"_qs),
         {u"path M0.0 0.0L1.0 0.0 stroke FFFF0000 w7.559055328369141"_qs,
          u"path M0.0 0.0L1.0 0.0 stroke FFFF0000 w96.0"_qs}},
        {"view box aligned in the middle",
         svg(u"<rect width='10' height='10'/>"_qs, u"width='40' height='20' viewBox='0 0 10 10'"_qs),
         {u"path M10.0 0.0L30.0 0.0L30.0 20.0L10.0 20.0z fill FF000000"_qs}},
    });
    // A unit is rewritten just where the number directly follows the colon: 2 × 96 / 25.4 = 7.559
    // and 1in = 96. The entry with a space after the colon and the one in px stay as they were.
    EXPECT_EQ(delSVGUnit(u"a stroke-width:2mm; stroke-width: 2mm stroke-width:1in stroke-width:3px"_qs),
              u"a stroke-width:7.55905511811; stroke-width: 2mm stroke-width:96 stroke-width:3px"_qs);
}

TEST(SvgDecoding, PercentagesAreOfTheNearestViewport) {
    // The page is twice as large as the nested viewport in the first case, so taking a percentage
    // of the wrong one changes the result.
    const QString page = u"width='64' height='64'"_qs;
    // The nested 50% is half of 32, so 16, while the rectangle after it gets half of 64, showing
    // that the page's viewport is back in force. In the symbol, 50% of the 10 unit view box is 5,
    // doubled to 10 by the use. The last page measures percentages in its view box: half of 20 by
    // 10 units, times 10, is 100 by 50.
    runCases({
        {"nested svg with a view box, then the page again",
         svg(u"<svg x='16' y='16' width='32' height='32' viewBox='0 0 32 32'><rect width='50%' "
             u"height='50%'/></svg>"
             "<rect width='50%' height='50%'/>"_qs,
             page),
         {u"path M16.0 16.0L32.0 16.0L32.0 32.0L16.0 32.0z fill FF000000"_qs,
          u"path M0.0 0.0L32.0 0.0L32.0 32.0L0.0 32.0z fill FF000000"_qs}},
        {"nested svg without a view box",
         svg(u"<svg x='8' width='16' height='8'><rect width='50%' height='100%'/></svg>"_qs, page),
         {u"path M8.0 0.0L16.0 0.0L16.0 8.0L8.0 8.0z fill FF000000"_qs}},
        {"symbol",
         svg(u"<symbol id='s' viewBox='0 0 10 10'><rect width='50%' height='50%'/></symbol>"
             "<use href='#s' width='20' height='20'/>"_qs,
             page),
         {u"path M0.0 0.0L10.0 0.0L10.0 10.0L0.0 10.0z fill FF000000"_qs}},
        {"page with a view box of its own",
         svg(u"<rect width='50%' height='50%'/>"_qs, u"width='200' height='100' viewBox='0 0 20 10'"_qs),
         {u"path M0.0 0.0L100.0 0.0L100.0 50.0L0.0 50.0z fill FF000000"_qs}},
    });
}

TEST(SvgDecoding, SwitchDrawsTheFirstAlternativeWhoseConditionsHold) {
    // The alternatives differ in size, so the drawn size tells which one was chosen. The last has
    // no condition and catches locales that the others refuse.
    const QString languages =
        svg(u"<switch><rect systemLanguage='en' width='1' height='1'/>"
            "<rect systemLanguage='de,fr' width='2' height='2'/><rect width='3' height='3'/></switch>"_qs);
    const struct {
        const char* locale;
        QString expected;
    } byLocale[] = {
        {"de_DE", u"path M0.0 0.0L2.0 0.0L2.0 2.0L0.0 2.0z fill FF000000"_qs},
        {"en_GB", u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill FF000000"_qs},
        {"ja_JP", u"path M0.0 0.0L3.0 0.0L3.0 3.0L0.0 3.0z fill FF000000"_qs},
    };
    // Each locale runs as a table of one case that carries the locale as its name, so a failure
    // says which one it was.
    for (const auto& c : byLocale)
        runCases({{c.locale, languages, {c.expected}}}, QString::fromLatin1(c.locale));
    // The group asks for an unknown extension and the next rectangle for a feature that is not
    // supported. The title can't be drawn and so doesn't count as the chosen alternative, which
    // leaves the square of size 3.
    runCases({
        {"features and extensions",
         svg(u"<switch><g requiredExtensions='http://ns.example.com/ext'><rect width='1' height='1'/></g>"
             "<rect requiredFeatures='http://www.w3.org/TR/SVG11/feature#Gradient' width='2' height='2'/>"
             "<title>not drawn</title>"
             "<rect requiredFeatures='http://www.w3.org/TR/SVG11/feature#Shape' width='3' height='3'/></switch>"_qs),
         {u"path M0.0 0.0L3.0 0.0L3.0 3.0L0.0 3.0z fill FF000000"_qs}},
        {"an empty extension list fails",
         svg(u"<switch><rect requiredExtensions='' width='1' height='1'/></switch>"_qs),
         {}},
    });
}

TEST(SvgDecoding, StyleSheetsMatchThroughTheTreeAndRankImportant) {
    // Every rectangle has the same shape, so its colour alone shows which rule won.
    const QString square = u"width='1' height='1'"_qs;
    auto filled = [](const char* color) {
        return u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill "_qs + QString::fromLatin1(color);
    };
    // The lime rule names three types and outranks g rect with two, although both match the doubly
    // nested square. With equal rank the later rule wins, so data-k='w x' turns lime and not red.
    // lang='english' keeps the default black, since |= wants en alone or en followed by a hyphen.
    // An important rule beats even the style attribute, unless that is important too. In a
    // selector list, the part that can't be read is dropped and the plain rect beside it still
    // applies.
    runCases({
        {"descendant", svg(u"<style>g rect{fill:none}</style><g><rect %1/></g>"_qs.arg(square)), {}},
        {"descendant and child",
         svg(u"<style>g rect{fill:red} svg > rect{fill:blue} g > g > rect{fill:lime}</style>"
             "<rect %1/><g><g><rect %1/></g></g><g><a><rect %1/></a></g>"_qs.arg(square)),
         {filled("FF0000FF"), filled("FF00FF00"), filled("FFFF0000")}},
        {"attribute selectors",
         svg(u"<style>[data-k]{fill:red} rect[data-k='b c']{fill:blue} [data-k~=x]{fill:lime}"
             "[id^=ab]{fill:#123} [id$=yz]{fill:#456} [id*=mid]{fill:#789} [lang|=en]{fill:#abc}</style>"
             "<rect data-k='q' %1/><rect data-k='b c' %1/><rect data-k='w x' %1/><rect id='abq' %1/>"
             "<rect id='qyz' %1/><rect id='amidb' %1/><rect lang='en-GB' %1/><rect lang='english' %1/>"_qs
                 .arg(square)),
         {filled("FFFF0000"), filled("FF0000FF"), filled("FF00FF00"), filled("FF112233"), filled("FF445566"),
          filled("FF778899"), filled("FFAABBCC"), filled("FF000000")}},
        {"important outranks specificity and the style attribute",
         svg(u"<style>rect{fill:red !important} .c{fill:blue}</style>"
             "<rect class='c' style='fill:lime' %1/><rect style='fill:#123 ! important' %1/>"_qs.arg(square)),
         {filled("FFFF0000"), filled("FF112233")}},
        {"unsupported selectors drop only themselves",
         svg(u"<style>rect + rect{fill:red} rect:first-child{fill:red} g ~ rect, rect{fill:blue}</style>"
             "<rect %1/>"_qs.arg(square)),
         {filled("FF0000FF")}},
    });
}

// A stroke is traced, never filled as a band: under any transform its geometry is mapped and its width
// takes the transform's uniform part.
TEST(SvgDecoding, StrokesStayStrokesUnderAnyTransform) {
    // Rounds to single precision before printing, as the decoded widths carry no more digits; the
    // text for the exact double would not match.
    auto width = [](double w) {
        return QString::fromStdString(
            VectorNumberText::doubleToString(VectorNumberText::toSinglePrecision(w)));
    };
    struct StrokeCase {
        const char* name;
        QString body;
        QStringList expected;
    };
    // The uniform part of a transform is the square root of its area factor. scale(1,3) turns
    // width 2 into 2 × √3, while skewX(45) keeps the area and so the width of 2. The stretched
    // view box scales by 100/50 = 2 and 100/25 = 4, giving √8, and moves (10, 5) to (20, 20).
    // scale(1,0) leaves no area, so nothing is drawn.
    const StrokeCase cases[] = {
        {"near-uniform stretch",
         u"<path d='M10 10H90' fill='none' stroke='red' stroke-width='4' transform='matrix(.99 0 0 1 0 0)'/>"_qs,
         {u"stroke FFFF0000 w%1 bounds 9.9 10 79.2 0"_qs.arg(width(4 * std::sqrt(0.99)))}},
        {"stretched line",
         u"<line x2='10' stroke='red' stroke-width='2' transform='scale(1,3)'/>"_qs,
         {u"stroke FFFF0000 w%1 bounds 0 0 10 0"_qs.arg(width(2 * std::sqrt(3.0)))}},
        {"skewed square",
         u"<rect width='10' height='10' fill='none' stroke='blue' stroke-width='2' transform='skewX(45)'/>"_qs,
         {u"stroke FF0000FF w2.0 bounds 0 0 20 10"_qs}},
        {"fill and stroke share the stretched path",
         u"<rect width='10' height='10' stroke='red' stroke-width='2' transform='scale(3,1)'/>"_qs,
         {u"fill FF000000 bounds 0 0 30 10"_qs,
          u"stroke FFFF0000 w%1 bounds 0 0 30 10"_qs.arg(width(2 * std::sqrt(3.0)))}},
        {"turned and evenly scaled",
         u"<line x2='1' stroke='red' transform='rotate(30) scale(2)'/>"_qs,
         {u"stroke FFFF0000 w2.0 bounds 0 0 1.73205 1"_qs}},
        {"mirrored",
         u"<line x2='1' stroke='red' transform='scale(-2,2)'/>"_qs,
         {u"stroke FFFF0000 w2.0 bounds -2 0 2 0"_qs}},
        {"a view box stretched onto its page",
         u"<line x1='10' y1='5' x2='30' y2='5' stroke='red' stroke-width='2'/>"_qs,
         {u"stroke FFFF0000 w%1 bounds 20 20 40 0"_qs.arg(width(2 * std::sqrt(8.0)))}},
        {"flattened to nothing", u"<line x2='1' stroke='red' transform='scale(1,0)'/>"_qs, {}},
    };
    for (const StrokeCase& c : cases) {
        // The page attributes are chosen by the start of the case name, so renaming that case
        // would silently take away its stretched page.
        const QString root =
            QByteArray(c.name).startsWith("a view box")
                ? u"width='100' height='100' viewBox='0 0 50 25' preserveAspectRatio='none'"_qs
                : QString();
        const Decoded d = decode(svg(c.body, root));
        EXPECT_TRUE(d.response.complete) << c.name;
        // Compares outlines, not items: paint, width and bounds are what matters here, and the
        // path data would add noise.
        EXPECT_EQ(d.outlines.join(u'\n').toStdString(), c.expected.join(u'\n').toStdString()) << c.name;
    }
}

TEST(SvgDecoding, PaintReferencesToNothingPaintNothing) {
    // A reference that leads nowhere doesn't fall back to the default black: without a stated
    // fallback, nothing is painted. Pointing at a rectangle counts as leading nowhere, since it is
    // no paint server. A gradient that exists does paint, though as solid black and without its
    // colours.
    runCases({
        {"missing fill", svg(u"<rect width='1' height='1' fill='url(#missing)'/>"_qs), {}},
        {"missing fill with a fallback",
         svg(u"<rect width='1' height='1' fill='url(#missing) red'/>"_qs),
         {u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill FFFF0000"_qs}},
        {"missing stroke",
         svg(u"<line x2='1' stroke='url(#missing)'/><line x2='1' stroke='url(other.svg#g)'/>"_qs),
         {}},
        {"a reference to no paint server", svg(u"<rect id='r' width='1' height='1' fill='url(#r)'/>"_qs), {}},
        {"a gradient stands in as black",
         svg(u"<linearGradient id='g'/><rect width='1' height='1' fill='url(#g)'/>"_qs),
         {u"path M0.0 0.0L1.0 0.0L1.0 1.0L0.0 1.0z fill FF000000"_qs}},
    });
}

TEST(SvgDecoding, TextRunsArePlacedByAnchorAndFlow) {
    // Three text elements make four runs, because the tspan splits the second one into Ab and cd.
    // The space after the tspan makes no run of its own.
    const Decoded d = decode(svg(
        u"<text x='100' y='50' font-size='20' text-anchor='middle'>Hello</text>"
        "<text x='10' y='80' font-size='20' font-weight='bold' text-decoration='underline'>  Ab <tspan "
        "fill='red'>cd</tspan> </text>"
        "<text x='0' y='0' font-size='10' transform='translate(5,7)' fill='none' stroke='blue'>T</text>"_qs));
    ASSERT_TRUE(d.response.complete) << d.response.error.toStdString();
    // The checks below index up to the fourth run, so a wrong count has to end the test here.
    ASSERT_EQ(d.items.size(), 4);
    EXPECT_EQ(d.texts[0].text, u"Hello");
    EXPECT_EQ(d.texts[0].xAnchorMultiplier, 0.5);
    EXPECT_EQ(d.texts[0].fontSize, 20);
    const QRectF hello = d.boxes[0];
    EXPECT_GT(hello.width(), 0);
    // Glyph widths depend on the installed fonts, so the expected edge is worked out from the
    // measured width: a middle anchor puts half of it to the left of x = 100.
    EXPECT_NEAR(hello.left(), 100 - hello.width() / 2, 1e-9);
    // y gives the baseline, so the box has to begin above 50.
    EXPECT_LT(hello.top(), 50);
    // The second run carries on where the first ended.
    EXPECT_EQ(d.texts[1].text, u"Ab ");
    EXPECT_EQ(d.texts[1].fontWeight, 700);
    EXPECT_EQ(d.texts[1].decoration, svgUnderline);
    EXPECT_EQ(d.texts[2].text, u"cd");
    EXPECT_NEAR(d.boxes[2].left(), d.boxes[1].right(), 1e-9);
    // The tspan overrides the fill for its own run and keeps the flow of the text around it.
    EXPECT_EQ(d.paints[2].color, 0xFFFF0000u);
    // A stroked text moves with its translation, at its own size.
    EXPECT_EQ(d.paints[3].style, SvgPaintStyle::stroke);
    EXPECT_NEAR(d.boxes[3].left(), 5, 1e-9);
}

TEST(SvgDecoding, EmbeddedImagesOnlyWithTheirBoxes) {
    // Built in memory with a known size of 4 by 2, which the second image below has to fall back
    // on.
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    // The last two images point to a file and to a web address. They must draw nothing, yet the
    // document still has to count as complete.
    const Decoded d =
        decode(svg(QStringLiteral("<image x='1' y='2' width='10' height='5' href='%1'/>"
                                  "<image x='0' y='0' href='%1' transform='rotate(90)'/>"
                                  "<image width='1' height='1' href='file:///etc/passwd'/>"
                                  "<image width='1' height='1' href='https://example.com/a.png'/>")
                       .arg(data)));
    ASSERT_TRUE(d.response.complete);
    ASSERT_EQ(d.items.size(), 2);
    EXPECT_EQ(d.items[0], QStringLiteral("image %1 bytes").arg(png.size()));
    EXPECT_EQ(d.boxes[0], QRectF(1, 2, 10, 5));
    // Own size when none is given, bounds of the turned box.
    EXPECT_NEAR(d.boxes[1].left(), -2, 1e-9);
    // A quarter turn sends (x, y) to (-y, x), so the 4 by 2 box covers x from -2 to 0 and y from 0
    // to 4, with its width and height swapped.
    EXPECT_NEAR(d.boxes[1].width(), 2, 1e-9);
    EXPECT_NEAR(d.boxes[1].height(), 4, 1e-9);
}

// Each document has to come back from the decoder with an error message, without hanging, crashing
// or passing as complete.
TEST(SvgDecoding, BrokenOrHostileDocumentsEndWithAnError) {
    struct BadCase {
        const char* name;
        QString document;
    };
    // 300 nested groups are well-formed XML, so it is the nesting depth alone that has to be
    // refused.
    QString deep = svg(QString(u"<g>"_qs).repeated(300) + QString(u"</g>"_qs).repeated(300));
    // Each entity repeats the one before it ten times. The 20 characters of a become 200, 2,000,
    // 20,000 and finally 200,000 for e.
    QString laughs =
        u"<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaa'>"
        "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
        "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'><!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>]>"
        "<svg xmlns='http://www.w3.org/2000/svg'><text>&e;</text></svg>"_qs;
    // Each level uses the one below ten times: a billion draws from a few lines.
    QString bomb =
        u"<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'><rect id='l0' width='1' height='1'/>"_qs;
    for (int k = 1; k <= 9; ++k) {
        bomb += QStringLiteral("<g id='l%1'>").arg(k);
        // Each level points to the one below it, so there is no cycle for the cycle check to cut.
        // The drawing has to be ended by some other limit on the work done.
        for (int n = 0; n < 10; ++n) bomb += QStringLiteral("<use href='#l%1'/>").arg(k - 1);
        bomb += u"</g>"_qs;
    }
    bomb += u"</svg>"_qs;
    // The last case is one space over the size limit in its body alone, before the root tags are
    // added.
    const BadCase cases[] = {
        {"not XML", u"hello"_qs},
        {"unclosed", u"<svg xmlns='http://www.w3.org/2000/svg'><rect"_qs},
        {"other root", u"<html></html>"_qs},
        {"too deep", deep},
        {"entity expansion", laughs},
        {"reference bomb", bomb},
        {"too large", svg(QString(SvgDocument::kMaxTextSize + 1, u' '))},
    };
    for (const BadCase& c : cases) {
        const Decoded d = decode(c.document);
        EXPECT_FALSE(d.response.complete) << c.name;
        // runCases() prints this text when a decode fails, so an empty one would leave a failure
        // unexplained.
        EXPECT_FALSE(d.response.error.isEmpty()) << c.name;
    }
}

// Calls the listener directly, in the order in which a decoder would feed it: a path and a paint
// must be defined before a draw may name them by id.
TEST(SvgListener, RefusesUnknownIdsAndKeepsDefaultStrokeWidth) {
    SvgListener listener;
    int drawn = 0;
    // Takes any arguments, since this test just counts how many draws get through.
    listener.onDrawElement = [&](auto&&...) { ++drawn; };
    // Nothing has been defined yet, so even id 0 is unknown and the draw is refused.
    EXPECT_FALSE(listener.onDrawPath(0, 0, -1));
    listener.onPathStart(1);
    listener.onPathMoveTo(0, 0);
    listener.onPathLineTo(1, 0);
    listener.onPathFinished();
    listener.onPaint(0, 0xFF000000, 1, -1, 0, 0, 4, 0);
    EXPECT_TRUE(listener.onDrawPath(0, 0, -1));
    // The width stays 0 although the paint is a stroke; the listener puts no 1 in its place.
    EXPECT_EQ(listener.paints[0].strokeWidth, 0);
    EXPECT_EQ(listener.paints[0].style, SvgPaintStyle::stroke);
    EXPECT_EQ(listener.paths[0].fillRule(), Qt::OddEvenFill);
    // Just one path and one paint exist, both with id 0, so an id of 1 is refused.
    EXPECT_FALSE(listener.onDrawPath(0, 1, -1));
    EXPECT_FALSE(listener.onDrawImage(3, 0, 0, 1, 1, std::nullopt));
    EXPECT_FALSE(listener.onUpdateTextPosition(0));
    EXPECT_FALSE(listener.onDrawText(0, 0, std::nullopt, std::nullopt));
    // Shows that the refused calls returned false without reaching the callback: of all the
    // attempts, one drew.
    EXPECT_EQ(drawn, 1);
}

// The check searches the text for a closing tag and parses nothing, so junk around the tag is
// accepted, while a self-closed root, which has no such tag, is not.
TEST(SvgContent, AnyClosingSvgTagCounts) {
    EXPECT_TRUE(VectorStringEx::isSvgContent(u"junk </svg> junk"));
    EXPECT_TRUE(VectorStringEx::isSvgContent(u"</svg>"));
    EXPECT_FALSE(VectorStringEx::isSvgContent(u"<svg/>"));
}

TEST(AssetSvgPicture, ResolvesEveryKeyFormAndKeepsTheDocumentsSize) {
    // Hides the struct of the same name at the top of the file, which has other fields; inside
    // this test the name means this one.
    struct SvgDecoderCase {
        const char* key;
        bool found;
    };
    // The first three keys spell the same icon as a plain path, with a package prefix and as a
    // resource path. The last two must give no picture.
    const SvgDecoderCase cases[] = {
        {"assets/svg/canvas_delete_point.svg", true},
        {"packages/kx_canvas/assets/svg/canvas_delete_point.svg", true},
        {":/assets/svg/canvas_delete_point.svg", true},
        {"assets/svg/no_such_icon.svg", false},
        {"assets/tq_setting_config.json", false},
    };
    for (const SvgDecoderCase& c : cases) {
        SCOPED_TRACE(c.key);
        const std::optional<QPicture> picture = loadAssetSvgPicture(QString::fromLatin1(c.key));
        // An assertion, because the code below dereferences the picture whenever one was expected.
        ASSERT_EQ(picture.has_value(), c.found);
        if (!picture) continue;
        // The icon is a cross drawn 6 px in from each side of its 24 × 24 document.
        EXPECT_EQ(picture->boundingRect(), QRect(0, 0, 24, 24));
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so without this fill the alpha checks below would
        // read leftovers.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.drawPicture(0, 0, *picture);
        // Ends painting before the pixels are read, so that everything drawn has reached the
        // image.
        painter.end();
        // (12, 12) is the centre, where both strokes of the cross meet. (2, 12) lies 2 px from the
        // left edge, well inside the 6 px margin, and must stay fully transparent. A picture
        // scaled to fill the document would fail there.
        EXPECT_GT(qAlpha(image.pixel(12, 12)), 200) << "the crossing";
        EXPECT_EQ(qAlpha(image.pixel(2, 12)), 0) << "the margin";
    }
}

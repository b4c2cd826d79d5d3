/*
 * Feeds attribute text to the SVG attribute parsers and compares each answer with readable text.
 * The parsers return different types, so parsers() wraps each one in a lambda that gives a
 * QString, filed under the name that the case table uses. Small helpers print numbers, colours and
 * paints, and orNone prints a refused value. Context such as the parent font size is fixed inside
 * the wrappers, so the expected relative values depend on it. Matching a language list needs a
 * locale as second input and has its own test.
 */
#include "canvas/vector/svg_attribute_parsers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "canvas/vector/vector_number_text.h"

using namespace kx;
using namespace kx::SvgAttributeParsers;

namespace {

// Whole numbers come out with a decimal, so the tables expect 2.0 and not 2.
QString num(double v) {
    return QString::fromStdString(VectorNumberText::doubleToString(v));
}

// "-" stands for a refused value.
template <typename T, typename F>
QString orNone(const std::optional<T>& v, F show) {
    return v ? show(*v) : u"-"_qs;
}

// rgba() packs alpha first, then red, green and blue. The hex text has no leading zeros, so a
// fully transparent black prints as a single 0.
QString color(const QColor& c) {
    return QString::number(c.rgba(), 16).toUpper();
}

// value is read just for a plain colour; the two keywords print as themselves, so they can't be
// mistaken for a colour.
QString paint(const SvgPaintSpec& p) {
    switch (p.kind) {
        case SvgPaintSpec::none:
            return u"none"_qs;
        case SvgPaintSpec::currentColor:
            return u"currentColor"_qs;
        default:
            return color(p.value);
    }
}

// Each parser's answer as readable text, so the cases below can share one table.
const std::map<std::string, std::function<QString(QStringView)>>& parsers() {
    // Built on the first call and then shared. Because the same map comes back each time, the
    // iterator from find() can be compared with the end() of a later call.
    static const std::map<std::string, std::function<QString(QStringView)>> table = {
        {"numbers",
         [](QStringView t) {
             QStringList out;
             for (double v : readNumberList(t)) out << num(v);
             return out.join(u' ');
         }},
        // Percentages of 200, em of 10.
        {"length", [](QStringView t) { return orNone(parseLength(t, 200, 10), num); }},
        {"first length", [](QStringView t) { return orNone(parseFirstLength(t, 200, 10), num); }},
        {"color", [](QStringView t) { return orNone(parseColor(t), color); }},
        {"paint",
         [](QStringView t) {
             return orNone(parsePaint(t), [](const SvgPaintValue& v) {
                 // For a reference, paint holds the fallback and means something only if
                 // hasFallback is set. That keeps url(#g) none, which has a fallback of none,
                 // apart from a bare url(#g).
                 if (!v.isReference) return paint(v.paint);
                 return v.hasFallback ? u"url(%1) %2"_qs.arg(v.reference, paint(v.paint))
                                      : u"url(%1)"_qs.arg(v.reference);
             });
         }},
        {"opacity", [](QStringView t) { return orNone(parseOpacity(t), num); }},
        {"transform",
         [](QStringView t) {
             const QTransform m = parseTransform(t);
             // This is the order of SVG's own matrix(a,b,c,d,e,f), so matrix(1,2,3,4,5,6) prints
             // back as 1 to 6.
             return QStringList{num(m.m11()), num(m.m12()), num(m.m21()),
                                num(m.m22()), num(m.dx()),  num(m.dy())}
                 .join(u' ');
         }},
        {"viewBox",
         [](QStringView t) {
             return orNone(parseViewBox(t), [](const QRectF& r) {
                 return u"%1 %2 %3 %4"_qs.arg(num(r.x()), num(r.y()), num(r.width()), num(r.height()));
             });
         }},
        {"aspect",
         [](QStringView t) {
             const SvgAspectRatio a = parsePreserveAspectRatio(t);
             // With none there is no alignment to show. Otherwise 0, 0.5 and 1 stand for min, mid
             // and max: xMinYMax prints 0.0 1.0, and empty text gives the centred default with
             // meet.
             if (a.none) return u"none"_qs;
             return u"%1 %2 %3"_qs.arg(num(a.alignX), num(a.alignY), a.slice ? u"slice"_qs : u"meet"_qs);
         }},
        // Parent size 20.
        {"font size", [](QStringView t) { return orNone(parseFontSize(t, 20), num); }},
        {"font family", [](QStringView t) { return parseFontFamily(t).value_or(u"-"_qs); }},
        // Parent weight 700.
        {"font weight",
         [](QStringView t) {
             return orNone(parseFontWeight(t, 700), [](int w) { return QString::number(w); });
         }},
        {"anchor", [](QStringView t) { return orNone(parseTextAnchor(t), num); }},
        {"decoration",
         [](QStringView t) {
             const SvgTextDecorationValue d = parseTextDecoration(t);
             return u"lines %1 style %2 color %3"_qs.arg(
                 QString::number(d.lines), orNone(d.style, [](int s) { return QString::number(s); }),
                 orNone(d.color, color));
         }},
        {"cap",
         [](QStringView t) { return orNone(parseLineCap(t), [](int v) { return QString::number(v); }); }},
        {"join",
         [](QStringView t) { return orNone(parseLineJoin(t), [](int v) { return QString::number(v); }); }},
        {"fill rule",
         [](QStringView t) {
             return orNone(parseFillRule(t), [](bool e) { return e ? u"evenodd"_qs : u"nonzero"_qs; });
         }},
        {"data url",
         [](QStringView t) {
             return orNone(parseDataUrl(t), [](const SvgDataUrl& d) {
                 // The decoded bytes go in with the second arg call, after the format number, so a
                 // percent sign in them is not taken for a placeholder.
                 return u"format %1 %2"_qs.arg(d.format).arg(QString::fromLatin1(d.bytes));
             });
         }},
        {"features", [](QStringView t) { return supportsRequiredFeatures(t) ? u"yes"_qs : u"no"_qs; }},
    };
    return table;
}

struct SvgAttributeParsersCase {
    const char* parser;
    const char16_t* input;
    const char16_t* expected;
};

}  // namespace

// Lengths count 96 pixels to the inch: 25.4mm and 72pt both give 96, and 5mm gives 5 × 96 / 25.4 =
// 18.897…. An ex is half an em, so 2ex is 10. Number lists need no separators: -3e1.5 splits into
// -30 and 0.5, and reading stops at the x, before the 9. A value too large for a double, such as
// 1e400, is refused.
TEST(SvgAttributeParsers, ReadValuesOrRefuseThem) {
    // Colour input has alpha last, so #12345678 prints as 78123456; channels are clamped, 300 to
    // FF and -5 to 00. One bad function makes the whole transform list the identity, even after a
    // good scale(2). rotate(90 10 0) turns about (10, 0), which sends the origin to (10, -10).
    // Weight 550 rounds up to 600 and 5000 is held at 900.
    const SvgAttributeParsersCase cases[] = {
        {"numbers", u" 1,2 -3e1.5 x 9", u"1.0 2.0 -30.0 0.5"},
        {"numbers", u"", u""},
        {"length", u"2", u"2.0"},
        {"length", u" 1in ", u"96.0"},
        {"length", u"25.4mm", u"96.0"},
        {"length", u"72pt", u"96.0"},
        {"length", u"1pc", u"16.0"},
        {"length", u"2em", u"20.0"},
        {"length", u"2ex", u"10.0"},
        {"length", u"50%", u"100.0"},
        {"length", u"3furlongs", u"-"},
        {"length", u"1e400", u"-"},
        {"length", u"px", u"-"},
        {"first length", u"  5mm, 7", u"18.897637795275593"},
        {"first length", u"10% 20", u"20.0"},
        {"first length", u" , ", u"-"},
        {"color", u"#f00", u"FFFF0000"},
        {"color", u"#0f08", u"8800FF00"},
        {"color", u"#12345678", u"78123456"},
        {"color", u"#12345", u"-"},
        {"color", u"#ggg", u"-"},
        {"color", u"rgb(100%, 0%, 20%)", u"FFFF0033"},
        {"color", u"rgba(300, -5, 0, 0.5)", u"80FF0000"},
        {"color", u"rgb(1 2 3 / 50%)", u"80010203"},
        {"color", u"rgb(1, 2)", u"-"},
        {"color", u"RoyalBlue", u"FF4169E1"},
        {"color", u"transparent", u"0"},
        {"color", u"nocolor", u"-"},
        {"paint", u"none", u"none"},
        {"paint", u"currentColor", u"currentColor"},
        {"paint", u"url(#g)", u"url(g)"},
        {"paint", u"url('#g') red", u"url(g) FFFF0000"},
        {"paint", u"url(#g) none", u"url(g) none"},
        {"paint", u"url(other.svg#g)", u"url()"},
        {"paint", u"url(#g", u"-"},
        {"paint", u"blue", u"FF0000FF"},
        {"paint", u"bleu", u"-"},
        {"opacity", u"0.25", u"0.25"},
        {"opacity", u"40%", u"0.4"},
        {"opacity", u"7", u"1.0"},
        {"opacity", u"-1", u"0.0"},
        {"opacity", u"half", u"-"},
        {"transform", u"translate(5 5) scale(2)", u"2.0 0.0 0.0 2.0 5.0 5.0"},
        {"transform", u"rotate(90 10 0)", u"0.0 1.0 -1.0 0.0 10.0 -10.0"},
        {"transform", u"matrix(1,2,3,4,5,6)", u"1.0 2.0 3.0 4.0 5.0 6.0"},
        {"transform", u"skewX(45)", u"1.0 0.0 0.9999999999999999 1.0 0.0 0.0"},
        {"transform", u"scale(2) bogus(1)", u"1.0 0.0 0.0 1.0 0.0 0.0"},
        {"transform", u"translate(1", u"1.0 0.0 0.0 1.0 0.0 0.0"},
        {"transform", u"rotate(1 2)", u"1.0 0.0 0.0 1.0 0.0 0.0"},
        {"viewBox", u"0 0 10 20", u"0.0 0.0 10.0 20.0"},
        {"viewBox", u"-5,-5,10,10", u"-5.0 -5.0 10.0 10.0"},
        {"viewBox", u"0 0 0 10", u"-"},
        {"viewBox", u"0 0 10", u"-"},
        {"aspect", u"", u"0.5 0.5 meet"},
        {"aspect", u"xMinYMax slice", u"0.0 1.0 slice"},
        {"aspect", u"none", u"none"},
        {"font size", u"large", u"18.0"},
        {"font size", u"larger", u"24.0"},
        {"font size", u"150%", u"30.0"},
        {"font size", u"2em", u"40.0"},
        {"font size", u"-3", u"-"},
        {"font family", u" 'Noto Sans', serif ,\"A B\"", u"Noto Sans,serif,A B"},
        {"font family", u" , ", u"-"},
        {"font weight", u"bold", u"700"},
        {"font weight", u"bolder", u"900"},
        {"font weight", u"lighter", u"400"},
        {"font weight", u"550", u"600"},
        {"font weight", u"5000", u"900"},
        {"font weight", u"heavy", u"-"},
        {"anchor", u"middle", u"0.5"},
        {"anchor", u"center", u"-"},
        {"decoration", u"underline line-through wavy red", u"lines 5 style 4 color FFFF0000"},
        {"decoration", u"none", u"lines 0 style - color -"},
        {"cap", u"square", u"2"},
        {"cap", u"flat", u"-"},
        {"join", u"miter-clip", u"0"},
        {"join", u"bevel", u"2"},
        {"fill rule", u"evenodd", u"evenodd"},
        {"fill rule", u"odd", u"-"},
        {"data url", u" data:image/png;base64,aGk= ", u"format 0 hi"},
        {"data url", u"DATA:image/JPEG;base64,a G\nk=", u"format 1 hi"},
        {"data url", u"data:text/plain,h%69", u"format 5 hi"},
        {"data url", u"data:image/png;base64,!!!", u"-"},
        {"data url", u"data:image/png", u"-"},
        {"data url", u"data:image/png,", u"-"},
        {"data url", u"file:///tmp/a.png", u"-"},
        {"features", u"http://www.w3.org/TR/SVG11/feature#Shape http://www.w3.org/TR/SVG11/feature#Text",
         u"yes"},
        {"features", u"http://www.w3.org/TR/SVG11/feature#Gradient", u"no"},
        {"features", u"org.w3c.svg.static", u"no"},
        {"features", u"", u"no"},
    };
    for (const SvgAttributeParsersCase& c : cases) {
        const auto parser = parsers().find(c.parser);
        // Ends the test at a parser name that is not in the map; going on would dereference end().
        ASSERT_NE(parser, parsers().end()) << c.parser;
        // Both sides become std::string so that a failure prints as text.
        EXPECT_EQ(parser->second(QStringView(c.input)).toStdString(),
                  QString::fromUtf16(c.expected).toStdString())
            << c.parser << " of \"" << QString::fromUtf16(c.input).toStdString() << "\"";
    }
}

TEST(SvgAttributeParsers, SystemLanguageFitsTheLocale) {
    struct LanguageCase {
        const char16_t* tags;
        const char16_t* locale;
        bool fits;
    };
    // The primary language decides: en-GB fits en_US, and zh-Hans-CN fits zh_CN. It is compared as
    // a whole, without regard to case, so eng does not fit en_US although it starts with en. One
    // fitting tag in a list is enough, while an empty list or an empty locale fits nothing.
    const LanguageCase cases[] = {
        {u"en", u"en_US", true},         {u"en-US", u"en_US", true}, {u"en-GB", u"en_US", true},
        {u"de, en", u"en", true},        {u"EN-us", u"en_US", true}, {u"zh", u"zh_CN", true},
        {u"zh-Hans-CN", u"zh_CN", true}, {u"de", u"en_US", false},   {u"eng", u"en_US", false},
        {u"", u"en_US", false},          {u" , ", u"en_US", false},  {u"en", u"", false},
    };
    for (const LanguageCase& c : cases)
        EXPECT_EQ(matchesSystemLanguage(QStringView(c.tags), QStringView(c.locale)), c.fits)
            << QString::fromUtf16(c.tags).toStdString() << " for "
            << QString::fromUtf16(c.locale).toStdString();
}

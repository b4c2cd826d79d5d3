// kx-fuzz-deps: kx_canvas_vector
// Every SVG attribute-value reader on arbitrary text: each must answer a value or refuse it.
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "canvas/vector/svg_attribute_parsers.h"
#include "canvas/vector/svg_style_sheet.h"

using namespace kx::SvgAttributeParsers;

namespace {

// An empty optional is a refusal and passes; a value that is present must be finite.
void checkFinite(std::optional<double> v) {
    if (v && !std::isfinite(*v)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Invalid UTF-8 turns into replacement characters here, so no input is turned away before the
    // parsers.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (double v : readNumberList(text))
        if (!std::isfinite(v)) std::abort();
    checkFinite(parseLength(text, 100, 16));
    checkFinite(parseFirstLength(text, 100, 16));
    if (auto root = parseRootLength(text, 16);
        root && !(std::isfinite(root->documentPixels) && root->documentPixels > 0 &&
                  std::isfinite(root->logicalPixels) && root->logicalPixels > 0))
        std::abort();
    (void)parseColor(text);
    (void)parsePaint(text);
    // The range is tested by negation so that NaN, which fails both comparisons, aborts as well;
    // the view box size below is tested the same way.
    if (auto o = parseOpacity(text); o && !(*o >= 0 && *o <= 1)) std::abort();
    (void)parseTransform(text);
    if (auto vb = parseViewBox(text); vb && !(vb->width() > 0 && vb->height() > 0)) std::abort();
    (void)parsePreserveAspectRatio(text);
    checkFinite(parseFontSize(text, 16));
    (void)parseFontFamily(text);
    // A weight must be a whole hundred from 100 to 900: 450 aborts because 450 % 100 is 50, and
    // 1000 because it is above 900.
    if (auto w = parseFontWeight(text, 400); w && (*w < 100 || *w > 900 || *w % 100 != 0)) std::abort();
    (void)parseTextAnchor(text);
    (void)parseTextDecoration(text);
    (void)parseLineCap(text);
    (void)parseLineJoin(text);
    (void)parseFillRule(text);
    (void)parseDataUrl(text);
    (void)matchesSystemLanguage(text, u"en_US");
    (void)supportsRequiredFeatures(text);
    (void)kx::SvgStyleSheet::parseDeclarations(text);
    return 0;
}

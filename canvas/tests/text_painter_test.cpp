/*
 * Tests text layout and painting through the painters' public fields. A painter is configured
 * first, then initPainter() builds its cells and bounds, and only then are these read or painted.
 * Geometry tests compare cells with each other or with a reference glyph, so they don't depend on
 * the metrics of the installed font. Painting tests render into a QImage and count dark pixels or
 * dark runs.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <functional>
#include <numbers>

#include "canvas/text/normal_text_painter.h"
#include "canvas/text/single_char_text_painter.h"

namespace kx {
namespace {

// Lays out one glyph with the painter's own settings, giving the size that an empty line's
// placeholder must match.
QSizeF referenceSize(const BaseTextPainter& painter) {
    const auto layout = painter.createBaseTextPainter(QStringLiteral("中"));
    return QSizeF(layout->width(), layout->height());
}

TEST(SingleCurveCharTextPainter, EmptyLinesGetAPlaceholderCell) {
    SingleCurveCharTextPainter empty;
    // Assigning even a null string counts as having text and yields one line with one cell. The
    // painter further down, whose text is never assigned, yields no lines and null bounds.
    empty.text = QString();
    empty.initPainter();
    ASSERT_EQ(empty.charPainterList->size(), 1u);
    ASSERT_EQ((*empty.charPainterList)[0].size(), 1u);
    EXPECT_EQ((*empty.charPainterList)[0][0].charRect.size(), referenceSize(empty));
    EXPECT_FALSE(empty.bounds.isEmpty());

    SingleCurveCharTextPainter lines;
    lines.text = QStringLiteral("ab\n\ncd");
    lines.initPainter();
    ASSERT_EQ(lines.charPainterList->size(), 3u);
    // The middle line has no characters, so indexing its first cell relies on the placeholder
    // being there.
    EXPECT_EQ((*lines.charPainterList)[1][0].lineHeight, referenceSize(lines).height());

    SingleCurveCharTextPainter missing;
    missing.initPainter();
    EXPECT_TRUE(missing.charPainterList->empty());
    EXPECT_EQ(missing.bounds, QRectF());
}

TEST(SingleCurveCharTextPainter, SplitsByUserPerceivedCharacters) {
    // Five UTF-16 units make three characters: e with its combining accent (2), an emoji stored as
    // a surrogate pair (2) and one ideograph (1).
    const QString text = QStringLiteral("e\u0301") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("中");
    const auto chars = SingleCharTextPainter::splitCharacters(text);
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0], QStringLiteral("e\u0301"));
    EXPECT_EQ(chars[1].size(), 2);
}

TEST(SingleCurveCharTextPainter, ItalicWidensTheBoxAndSpacingSeparatesCells) {
    SingleCurveCharTextPainter upright;
    upright.text = QStringLiteral("AB");
    upright.letterSpacing = 2;
    upright.initPainter();
    const auto& cells = (*upright.charPainterList)[0];
    EXPECT_NEAR(cells[1].charRect.left() - cells[0].charRect.right(), 2, 1e-9);
    // Spacing lies only between cells. The width ends at the last cell's right edge, with no
    // trailing 2.
    EXPECT_NEAR(upright.bounds.width(), cells[1].charRect.right() - cells[0].charRect.left(), 1e-9);

    SingleCurveCharTextPainter italic;
    italic.text = QStringLiteral("AB");
    italic.italic = true;
    italic.fontSize = 20;
    italic.initPainter();
    const auto& slanted = (*italic.charPainterList)[0];
    // The slant adds 4 to the width at font size 20, once for the line and not per cell.
    EXPECT_NEAR(italic.bounds.width(), slanted[1].charRect.right() - slanted[0].charRect.left() + 4, 1e-9);
}

TEST(NormalTextPainter, VerticalTextSwapsTheBox) {
    NormalTextPainter horizontal;
    horizontal.text = QStringLiteral("Hello");
    horizontal.initPainter();
    NormalTextPainter vertical;
    vertical.text = QStringLiteral("Hello");
    vertical.orientation = 1;
    vertical.initPainter();
    EXPECT_NEAR(vertical.bounds.width(), horizontal.bounds.height(), 1e-9);
    EXPECT_NEAR(vertical.bounds.height(), horizontal.bounds.width(), 1e-9);
    // Guards the two checks above: with a square box, swapping width and height would go
    // unnoticed.
    EXPECT_GT(horizontal.bounds.width(), horizontal.bounds.height());
    EXPECT_FALSE(NormalTextPainter().isLaidOut());
}

TEST(SingleCurveCharTextPainter, CurvatureBendsTheLine) {
    // Returns the painter along with the cell centres, because the full-turn check also needs its
    // curve centre and bounds.
    const auto centres = [](double curvature) {
        SingleCurveCharTextPainter p;
        p.text = QStringLiteral("ABCDEFGH");
        p.fontSize = 20;
        p.curvature = curvature;
        p.initPainter();
        std::vector<QPointF> out;
        for (const auto& cell : (*p.charPainterList)[0]) out.push_back(cell.paintRect.center());
        return std::pair(out, p);
    };
    // Sagging: the middle hangs below both ends.
    const auto [sag, sagPainter] = centres(-90);
    // Index 4 of the eight cells is just past the middle. Image y grows downwards, so a larger y
    // means lower.
    EXPECT_GT(sag[4].y(), sag.front().y());
    EXPECT_GT(sag[4].y(), sag.back().y());
    // Arching: the middle rises above both ends.
    const auto [arch, archPainter] = centres(90);
    EXPECT_LT(arch[4].y(), arch.front().y());

    // A full turn spreads the cells once around a circle: all at one distance from the centre and
    // covering every direction.
    const auto [ring, ringPainter] = centres(360);
    // curveCenter is relative to the top left of the bounds, while the cell centres are not, so it
    // is shifted before the two are compared.
    const QPointF centre = ringPainter.curveCenter + ringPainter.bounds.topLeft();
    double radius = -1;
    // Both start outside the -π to π range of atan2, so the first cell replaces them.
    double minAngle = 10, maxAngle = -10;
    for (const QPointF& p : ring) {
        const QPointF d = p - centre;
        const double r = std::hypot(d.x(), d.y());
        if (radius < 0) radius = r;
        EXPECT_NEAR(r, radius, radius * 0.2);
        const double a = std::atan2(d.y(), d.x());
        minAngle = std::min(minAngle, a);
        maxAngle = std::max(maxAngle, a);
    }
    // The spread is a full turn minus the gap that straddles the ±π seam. Eight evenly spaced
    // cells would give 1.75π; the limit of 1.5π allows that gap to reach a quarter turn where
    // letter widths differ.
    EXPECT_GT(maxAngle - minAngle, 1.5 * std::numbers::pi);
}

TEST(BaseTextPainter, BoldUnderlineDrawsTwoLines) {
    const auto rows = [](bool bold) {
        TextStyleSettings s;
        s.underline = true;
        s.bold = bold;
        s.fontSize = 30;
        LaidOutText text(QStringLiteral("____"), s);
        // Spaces leave no ink of their own, so whatever is dark in the image comes from the
        // underline.
        LaidOutText plain(QStringLiteral("    "), s);
        QImage image(200, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        plain.paint(painter, QPointF(10, 10));
        painter.end();
        int inked = 0;
        bool previous = false;
        for (int y = 0; y < image.height(); ++y) {
            const bool ink = qGray(image.pixel(30, y)) < 128;
            // Counts changes from light to dark down a single column, so a line several pixels
            // thick still counts once, and two lines count as two only if a light row separates
            // them.
            inked += ink && !previous ? 1 : 0;
            previous = ink;
        }
        return inked;
    };
    EXPECT_EQ(rows(false), 1);
    EXPECT_EQ(rows(true), 2);
}

// A widget's painter starts with its palette's text colour as pen; hollow letters must not take it
// as their inside, on any of the painters.
TEST(TextPaintStyle, StrokeDrawsOnlyTheOutlines) {
    struct Case {
        const char* name;
        // Builds a new painter on each call, so the filled and the outlined run of a case share no
        // layout.
        std::function<std::shared_ptr<BaseTextPainter>()> make;
    };
    const Case cases[] = {
        {"straight", [] { return std::make_shared<NormalTextPainter>(); }},
        {"vertical",
         [] {
             auto p = std::make_shared<NormalTextPainter>();
             p->orientation = 1;
             return p;
         }},
        {"curved",
         [] {
             auto p = std::make_shared<SingleCurveCharTextPainter>();
             p->curvature = 40;
             return p;
         }},
    };
    for (const Case& c : cases) {
        const auto inked = [&](PaintingStyle style) {
            auto painter = c.make();
            painter->text = QStringLiteral("KXM");
            // Large bold letters have wide strokes, so their inside far outweighs the outline and
            // the two pixel counts stay well apart.
            painter->fontSize = 120;
            painter->bold = true;
            painter->paintStyle = style;
            painter->initPainter();
            // The two extra pixels leave a margin of one on each side, matching the paint offset
            // of (1, 1).
            QImage image(painter->bounds.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter canvas(&image);
            // This dark pen stands in for the widget's. Were it used for the inside of the
            // letters, those pixels would fall below the grey limit of 200 and push the outlined
            // count towards the filled one.
            canvas.setPen(QColor(0x1E, 0x1B, 0x16));
            painter->painterText(canvas, QPointF(1, 1));
            canvas.end();
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
            return count;
        };
        const int filled = inked(PaintingStyle::fill);
        const int outlined = inked(PaintingStyle::stroke);
        EXPECT_GT(outlined, 0) << c.name;
        // Requiring some ink and less than half of the filled amount rules out both a blank image
        // and solid letters.
        EXPECT_LT(outlined * 2, filled) << c.name << ": " << outlined << " outlined, " << filled << " filled";
    }
}

}  // namespace
}  // namespace kx

/*
 * Lays out and draws styled text with QTextLayout. BaseTextPainter gathers its fields into a
 * TextStyleSettings value and hands it to a new LaidOutText, which does the layout in its
 * constructor and can then be painted repeatedly. Changing the painter afterwards needs a new
 * layout to be visible. Building and drawing both check for the UI thread.
 */
#include "canvas/text/base_text_painter.h"

#include <QFontMetricsF>
#include <QTextLine>
#include <limits>

#include "foundation/util/ui_thread.h"

namespace kx {

namespace {

Qt::Alignment alignmentOf(TextAlign align) {
    switch (align) {
        case TextAlign::right:
        case TextAlign::end:
            return Qt::AlignRight;
        case TextAlign::center:
            return Qt::AlignHCenter;
        case TextAlign::justify:
            return Qt::AlignJustify;
        // Text direction is fixed to left to right in the layout, so a start alignment falls here
        // and means left, just as end means right.
        default:
            return Qt::AlignLeft;
    }
}

}  // namespace

QFont LaidOutText::fontFor(const TextStyleSettings& s) {
    QFont font(s.fontFamily.value_or(BaseTextPainter::defaultFontFamily));
    // Qt needs a whole pixel size above zero: 12.6 becomes 13 and 0.3 is raised to 1.
    font.setPixelSize(std::max(1, qRound(s.fontSize)));
    font.setWeight(s.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(s.italic);
    // A bold underline is drawn doubled by hand below.
    font.setUnderline(s.underline);
    font.setStrikeOut(s.lineThrough);
    font.setLetterSpacing(QFont::AbsoluteSpacing, s.letterSpacing);
    font.setKerning(true);
    return font;
}

LaidOutText::LaidOutText(const QString& text, const TextStyleSettings& settings)
    : layout_(std::make_unique<QTextLayout>()), settings_(settings) {
    UiThread::check("a text layout made");
    QString flat = text;
    // QTextLayout breaks lines at the separator character, not at '\n'. The swap is one character
    // for one, so positions in the text stay the same.
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout_->setText(flat);
    layout_->setFont(fontFor(settings));
    QTextOption option(alignmentOf(settings.textAlign));
    option.setTextDirection(Qt::LeftToRight);
    // Without wrapping, lines end only at separators, so the second layout pass cannot break the
    // text differently from the first.
    option.setWrapMode(QTextOption::NoWrap);
    layout_->setTextOption(option);

    QTextCharFormat format;
    if (settings.paintStyle == PaintingStyle::stroke) {
        format.setTextOutline(QPen(settings.color, 1));
        // Without a foreground the glyphs are filled with the painter's own pen; a clear one
        // leaves the outline alone.
        format.setForeground(QColor(Qt::transparent));
    } else {
        format.setForeground(settings.color);
    }
    layout_->setFormats({QTextLayout::FormatRange{0, int(flat.size()), format}});

    // Measure unlimited lines first, then lay out again at the widest line so alignment has a frame.
    const auto run = [&](double lineWidth) {
        double y = 0;
        double widest = 0;
        layout_->beginLayout();
        for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
            line.setLineWidth(lineWidth);
            const double step =
                settings.lineHeight ? *settings.lineHeight * settings.fontSize : line.height();
            const double top = settings.lineHeight ? y + (step - line.height()) / 2 : y;
            line.setPosition(QPointF(0, top));
            widest = std::max(widest, line.naturalTextWidth());
            y += step;
        }
        layout_->endLayout();
        height_ = y;
        return widest;
    };
    // The first width is far beyond real text, so only the natural widths from that pass are
    // usable. The positions it gives to right or centre aligned lines are replaced by the second
    // run.
    width_ = run(1e7);
    run(width_);
}

void LaidOutText::paint(QPainter& canvas, const QPointF& offset) const {
    UiThread::check("a text layout drawn");
    layout_->draw(&canvas, offset);
    if (!(settings_.bold && settings_.underline)) return;
    // Bold underlined text carries a double underline.
    const QFontMetricsF metrics(layout_->font());
    const double thickness = std::max(1.0, metrics.lineWidth());
    canvas.save();
    canvas.setPen(QPen(settings_.color, thickness));
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        // Starts from the baseline (top plus ascent), goes down to the font's own underline and
        // then two thicknesses further, so a gap remains between the two lines.
        const double y = offset.y() + line.y() + line.ascent() + metrics.underlinePos() + thickness * 2;
        // Alignment can start the text away from the left edge, and cursorToX gives that start.
        // The layout puts lines at x = 0, so line.x() adds nothing.
        const double x = offset.x() + line.x() + line.cursorToX(line.textStart());
        canvas.drawLine(QPointF(x, y), QPointF(x + line.naturalTextWidth(), y));
    }
    canvas.restore();
}

// A missing letter spacing becomes 0, but a missing line height is passed on as missing, because
// that selects the font's natural line height in the layout.
TextStyleSettings BaseTextPainter::settings() const {
    TextStyleSettings s;
    s.fontFamily = fontFamily;
    s.color = color;
    s.paintStyle = paintStyle;
    s.fontSize = fontSize;
    s.letterSpacing = letterSpacing.value_or(0);
    s.bold = bold;
    s.italic = italic;
    s.underline = underline;
    s.lineThrough = lineThrough;
    s.textAlign = textAlign;
    s.lineHeight = lineHeight;
    return s;
}

std::shared_ptr<LaidOutText> BaseTextPainter::createBaseTextPainter(const QString& value) const {
    return createTextPainter(value, settings());
}

std::shared_ptr<LaidOutText> BaseTextPainter::createTextPainter(const QString& value,
                                                                const TextStyleSettings& s) {
    return std::make_shared<LaidOutText>(value, s);
}

}  // namespace kx

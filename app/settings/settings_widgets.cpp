/*
 * Paints a menu button and a progress bar by hand, with fixed colours. The button breaks its text
 * into lines anew on each paint, from its current width, and centres them as a block. The bar
 * repaints whenever a percentage is set.
 */
#include "app/settings/settings_widgets.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace kx {

namespace {

constexpr int kPadding = 8;
constexpr int kMaxLines = 2;

QFont menuFont(QFont font) {
    font.setPixelSize(13);
    return font;
}

// The text broken into lines that fit the width; the last allowed line carries the rest, elided.
QStringList fitLines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the length is read, since it decides how much text the line
        // takes and where the next one starts.
        line.setLineWidth(width);
        if (lines.size() == kMaxLines - 1) {
            // Takes everything from this line's start, so the ellipsis appears only if the rest is
            // too wide.
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

}  // namespace

SettingsMenuButton::SettingsMenuButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(menuFont(font()));
}

QSize SettingsMenuButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // Room for two lines even when the text needs one: a font height of 16 gives 48.
    return {150, metrics.height() * kMaxLines + 2 * kPadding};
}

void SettingsMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel outline whole inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown()) p.fillRect(rect(), QColor(0, 0, 0, 20));
    p.setPen(QPen(QColor(0xFF785900u), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 5, 5);
    p.setPen(QColor(0xFF785900u));
    const int width = this->width() - 2 * kPadding;
    const QStringList lines = fitLines(text(), font(), width);
    const int lineHeight = QFontMetrics(font()).height();
    // At height 48 and line height 16, one line starts at 16 and two start at 8.
    int y = (height() - lineHeight * int(lines.size())) / 2;
    for (const QString& line : lines) {
        p.drawText(QRect(kPadding, y, width, lineHeight), Qt::AlignCenter, line);
        y += lineHeight;
    }
}

LineProgressBar::LineProgressBar(QWidget* parent) : QWidget(parent) {}

void LineProgressBar::setPercent(int percent) {
    // Painting relies on this range to keep the filled part within the track.
    percent_ = std::clamp(percent, 0, 100);
    update();
}

void LineProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), height());
    const qreal radius = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFD8C4A0u));
    p.drawRoundedRect(track, radius, radius);
    // Zero must stop here, because the minimum below would still draw a dot. On a 200 by 6 track,
    // 1 percent is 2 wide and is raised to 6.
    if (percent_ <= 0) return;
    // The filled part keeps its round ends however short it is.
    const qreal filled = std::max(track.height(), track.width() * percent_ / 100.0);
    p.setBrush(QColor(0xFF785900u));
    p.drawRoundedRect(QRectF(0, 0, filled, track.height()), radius, radius);
}

}  // namespace kx

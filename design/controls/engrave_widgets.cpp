/*
 * Builds the pieces of an engraving view: vector glyphs, labels, a title row, buttons, a row of
 * choices, a percentage bar and a waiting animation. The factory functions return widgets without
 * a parent, so the caller must place them in a layout or delete them. Larger pieces are made from
 * smaller ones: the title row from a glyph and labels, the icon button from a glyph inside a
 * CanvasIconWidget. Taps leave through the callbacks passed in, while the two classes at the end
 * only paint.
 */
#include "design/controls/engrave_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "design/controls/canvas_icon_widget.h"
#include "ui_kit/widget_ex/tap_area.h"

namespace kx {

namespace {

// Paints one symbol in a single colour. The shapes are laid out on a 24 × 24 grid and scaled to
// the widget, so new ones should use coordinates within 0 to 24.
class GlyphWidget : public QWidget {
public:
    GlyphWidget(EngraveWidgets::Glyph kind, int size, QColor color) : kind_(kind), color_(color) {
        // Always square, which is why paintEvent can take its scale from the width alone.
        setFixedSize(size, size);
        // Lets clicks through to the widget around the glyph, such as the back button's tap area.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        using G = EngraveWidgets::Glyph;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = width();
        // The pen scales as well: at size 48 the factor is 2 and the 2.2 line comes out 4.4 px
        // wide.
        p.scale(s / 24.0, s / 24.0);
        QPen pen(color_, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        switch (kind_) {
            case G::back:
                p.drawLine(QPointF(15, 5), QPointF(8, 12));
                p.drawLine(QPointF(8, 12), QPointF(15, 19));
                break;
            case G::pause:
                p.setBrush(color_);
                // Filled shapes drop the outline, which would otherwise make them 1.1 units larger
                // on each side.
                p.setPen(Qt::NoPen);
                p.drawRoundedRect(QRectF(6, 5, 4, 14), 1, 1);
                p.drawRoundedRect(QRectF(14, 5, 4, 14), 1, 1);
                break;
            case G::play: {
                p.setBrush(color_);
                p.setPen(Qt::NoPen);
                QPainterPath path;
                path.moveTo(7, 5);
                path.lineTo(19, 12);
                path.lineTo(7, 19);
                path.closeSubpath();
                p.drawPath(path);
                break;
            }
            case G::repeat:
                // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock.
                // Starting at 60° and spanning 300° leaves a gap at the upper right, where the
                // next two lines draw the arrowhead.
                p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 300 * 16);
                p.drawLine(QPointF(15.5, 4), QPointF(16.5, 7.5));
                p.drawLine(QPointF(16.5, 7.5), QPointF(13, 8.5));
                break;
            case G::stop:
                p.setBrush(color_);
                p.setPen(Qt::NoPen);
                p.drawRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
                break;
            case G::book:
                p.drawRoundedRect(QRectF(5, 4, 14, 16), 2, 2);
                p.drawLine(QPointF(9, 4), QPointF(9, 20));
                break;
            case G::ruler:
                p.drawRect(QRectF(3, 8, 18, 8));
                // Ticks stand at 6, 9, 12, 15 and 18; the multiples of 6 reach down to 12.5, the
                // other two to 11.
                for (int x = 6; x <= 18; x += 3)
                    p.drawLine(QPointF(x, 8), QPointF(x, x % 6 == 0 ? 12.5 : 11));
                break;
            case G::alarm:
                p.drawEllipse(QRectF(5, 6, 14, 14));
                p.drawLine(QPointF(12, 9), QPointF(12, 13));
                p.drawLine(QPointF(12, 13), QPointF(15, 15));
                p.drawLine(QPointF(4, 6), QPointF(7, 3));
                p.drawLine(QPointF(20, 6), QPointF(17, 3));
                break;
            case G::warning: {
                QPainterPath path;
                path.moveTo(12, 3);
                path.lineTo(22, 20);
                path.lineTo(2, 20);
                path.closeSubpath();
                p.drawPath(path);
                p.drawLine(QPointF(12, 9), QPointF(12, 14));
                // The round pen cap turns this single point into a visible dot.
                p.drawPoint(QPointF(12, 17));
                break;
            }
        }
    }

private:
    EngraveWidgets::Glyph kind_;
    QColor color_;
};

}  // namespace

namespace EngraveWidgets {

QWidget* glyph(Glyph kind, int size, QColor color) {
    return new GlyphWidget(kind, size, color);
}

QWidget* label(const QString& text, int pixelSize, QColor color, bool bold) {
    auto* l = new QLabel(text);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    // A long text takes more lines instead of forcing its row wider.
    l->setWordWrap(true);
    return l;
}

QWidget* titleRow(const QString& backText, const QString& title, std::function<void()> onBack) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* backContent = new QWidget;
    auto* backLayout = new QHBoxLayout(backContent);
    backLayout->setContentsMargins(0, 4, 8, 4);
    backLayout->setSpacing(2);
    backLayout->addWidget(glyph(Glyph::back, 20));
    backLayout->addWidget(label(backText, 14));
    auto* back = tapArea(backContent, std::move(onBack));
    back->setObjectName(QStringLiteral("engraveBack"));
    layout->addWidget(back);
    // The cast holds because label() creates a QLabel; if that changes, this line must change too.
    auto* heading = static_cast<QLabel*>(label(title, 17, QColor(kTextGrey), true));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading, 1);
    // Balances the back button so the title sits in the middle.
    layout->addSpacing(back->sizeHint().width());
    return row;
}

QWidget* iconButton(Glyph kind, const QString& caption, bool highlighted, std::function<void()> onTap) {
    CanvasIconWidget::Config config;
    // The glyph keeps the colour it is built with, so the highlight is chosen here as well as
    // passed on through isSelected.
    config.icon = glyph(kind, 26, highlighted ? QColor(kDesignPrimaryColor) : QColor(kTextGrey));
    config.caption = canvasIconCaption(caption);
    config.onTap = std::move(onTap);
    config.isSelected = highlighted;
    config.padding = QMargins(16, 8, 16, 8);
    auto* button = new CanvasIconWidget(config);
    // The shown caption is also the object name, so finding the button by name needs exactly that
    // text.
    button->setObjectName(caption);
    return button;
}

QWidget* primaryButton(const QString& text, std::function<void()> onTap) {
    auto* button = new QPushButton(text);
    button->setObjectName(QStringLiteral("engravePrimary"));
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton{background:#785900;color:white;border:none;border-radius:"
                       "20px;font-size:15px;font-weight:bold;}"));
    QObject::connect(button, &QPushButton::clicked, button, [onTap = std::move(onTap)] {
        // Running a local copy keeps the action's captures alive until it returns, even if it
        // deletes this button. An empty action is allowed and does nothing.
        auto action = onTap;
        if (action) action();
    });
    return button;
}

QWidget* segmentRow(const QList<Segment>& segments, int selected, std::function<void(int)> onSelect) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const Segment& segment : segments) {
        auto* button = new QPushButton(segment.label);
        button->setCheckable(true);
        // The mark comes from the selected value when the row is built; a value that matches no
        // segment leaves them all unmarked. The caller learns of a choice through onSelect.
        button->setChecked(segment.value == selected);
        button->setEnabled(segment.enabled);
        button->setMinimumHeight(30);
        button->setStyleSheet(
            QStringLiteral("QPushButton{background:#F3EEE4;color:#333;border:1px solid "
                           "#D9CFBF;border-radius:6px;padding:0 10px;}"
                           "QPushButton:checked{background:#785900;color:white;border-color:#785900;}"
                           "QPushButton:disabled{color:#BBB;background:#F7F4EE;}"));
        // Copied because the segment belongs to the caller's list, which may be gone when the
        // button is clicked.
        const int value = segment.value;
        QObject::connect(button, &QPushButton::clicked, row, [onSelect, value] {
            // A local copy for the same reason as in primaryButton: the action may tear down the
            // row it was called from.
            auto action = onSelect;
            if (action) action(value);
        });
        // Equal stretch shares the spare width evenly among the segments.
        layout->addWidget(button, 1);
    }
    return row;
}

}  // namespace EngraveWidgets

EngraveProgressBar::EngraveProgressBar(int percent, QWidget* parent) : QWidget(parent), percent_(percent) {
    setFixedSize(300, 32);
}

void EngraveProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Of the 300 px, 252 go to the track; the 48 at the right hold the 44 px text box and a 4 px
    // gap.
    const QRectF track(0, 12, width() - 48, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0xE1, 0xD4));
    p.drawRoundedRect(track, 4, 4);
    QRectF done = track;
    // Clamped so the bar stays inside its track: 50 fills 126 of the 252 px, and a negative
    // percentage gives 0, for which nothing is drawn.
    done.setWidth(track.width() * std::clamp(percent_, 0, 100) / 100.0);
    p.setBrush(QColor(kDesignPrimaryColor));
    if (done.width() > 0) p.drawRoundedRect(done, 4, 4);
    p.setPen(QColor(EngraveWidgets::kTextGrey));
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    p.drawText(QRectF(width() - 44, 0, 44, height()), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(percent_) + QLatin1Char('%'));
}

EngraveWaveLoading::EngraveWaveLoading(QWidget* parent) : QWidget(parent) {
    setFixedSize(300, 32);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The count wraps after 60 frames, one full sine period, so the wave repeats without a
        // jump. At 33 ms a frame a cycle takes about two seconds.
        frame_ = (frame_ + 1) % 60;
        update();
    });
    timer_.start(33);
}

void EngraveWaveLoading::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kDesignPrimaryColor));
    const int bars = 5;
    const double barWidth = 6;
    const double gap = 6;
    // Centres the group: five bars of 6 and four gaps of 6 make 54 px, leaving 123 on the left.
    const double left = (width() - bars * barWidth - (bars - 1) * gap) / 2;
    for (int i = 0; i < bars; ++i) {
        // Each bar runs 0.12 of a cycle, about a quarter of a second, behind the one to its left,
        // which makes the wave travel rightwards.
        const double phase = (frame_ / 60.0 - i * 0.12) * 2 * M_PI;
        // Maps the sine from -1..1 to 0.4..1, so a bar never vanishes. In the 32 px height the
        // first bar peaks at 32 px in frame 15 and shrinks to 12.8 px in frame 45.
        const double scale = 0.4 + 0.6 * (0.5 + 0.5 * std::sin(phase));
        const double h = height() * scale;
        p.drawRoundedRect(QRectF(left + i * (barWidth + gap), (height() - h) / 2, barWidth, h), 3, 3);
    }
}

}  // namespace kx

/*
 * Paints the small widgets shared by the content panels and provides layout helpers for rows and
 * sheets. CheckButton has its value fixed at construction: a tap reports the opposite value to the
 * handler, and the owner shows the change by making a new button. One private line widget serves
 * both the vertical separator and the horizontal line.
 */
#include "design/content/content_views.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include "ui_kit/dialog/dialog_mixin.h"

namespace kx {

CheckButton::CheckButton(bool value, std::function<void(bool)> onChanged, std::optional<QColor> borderColor,
                         QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)), borderColor_(borderColor) {
    setFixedSize(24, 24);
}

QColor CheckButton::borderColor() const {
    return borderColor_.value_or(QColor(0xBD, 0xBD, 0xBD));
}

// A button with value true passes false to its handler and itself stays true. Without a handler
// nothing happens.
void CheckButton::toggle() {
    if (!onChanged_) return;
    onChanged_(!value_);
}

void CheckButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 24 by 24 widget leaves a circle 18 across. Half of the 2 wide border falls outside it,
    // still 2 clear of the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (value_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x78, 0x59, 0x00));
        painter.drawEllipse(box);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = box.center();
        // With the centre at (12, 12) the tick runs from (8, 12) through (11, 15) to (16, 9).
        painter.drawPolyline(QPolygonF({c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)}));
        return;
    }
    painter.setPen(QPen(borderColor(), 2));
    // The grey fill marks an unchecked button without a handler; a checked one looks the same with
    // or without.
    painter.setBrush(onChanged_ ? Qt::white : QColor(0xEE, 0xEE, 0xEE));
    painter.drawEllipse(box);
}

void CheckButton::mousePressEvent(QMouseEvent* event) {
    gesture_.press(event, true);
    // The row behind sees the press as well; the release still comes back here.
    event->ignore();
}

void CheckButton::mouseReleaseEvent(QMouseEvent* event) {
    // Accepted, unlike the press, so the release does not travel on to the row behind.
    event->accept();
    if (gesture_.release(event, this)) toggle();
}

void showLayoutWidgets(QWidget* holder) {
    QLayout* layout = holder ? holder->layout() : nullptr;
    // A hidden holder is left alone. A null holder has a null layout and ends here as well.
    if (!layout || !holder->isVisible()) return;
    // Spacers and nested layouts have no widget of their own and are skipped, so widgets inside a
    // nested layout are not reached.
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget()) widget->show();
}

namespace {

// Fixes just its thickness and leaves the length to the layout.
class LineView : public QWidget {
public:
    explicit LineView(bool vertical, QWidget* parent) : QWidget(parent), vertical_(vertical) {
        if (vertical_) {
            setFixedWidth(9);
        } else {
            setFixedHeight(1);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 1, Qt::SolidLine, Qt::RoundCap));
        if (vertical_) {
            // A width of 9 puts the line at 4.5, the middle of a pixel column, so a pen 1 wide
            // fills that column sharply. The 0.5 of the horizontal line does the same.
            const double x = width() / 2.0;
            // The lower bound keeps the end from rising above the start: at height 10 both are 8
            // and a dot remains.
            painter.drawLine(QPointF(x, 8), QPointF(x, std::max(8, height() - 8)));
        } else {
            painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
        }
    }

private:
    bool vertical_;
};

}  // namespace

QWidget* verticalSeparator(QWidget* parent) {
    return new LineView(true, parent);
}

void placeCentredSheet(QWidget* page, QWidget* content, BottomSheetOptions options) {
    QWidget* sheet = DialogMixin::buildBottomChildrenDialog({content}, options);
    sheet->setMaximumWidth(500);
    // The page must not have a layout yet, since Qt does not replace an existing one.
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    // The large stretch gives the sheet nearly all the width until it reaches its maximum; the
    // rest is split evenly. A page 800 wide leaves 150 on each side.
    layout->addWidget(sheet, 100);
    layout->addStretch(1);
}

QWidget* horizontalLine(QWidget* parent) {
    return new LineView(false, parent);
}

}  // namespace kx
